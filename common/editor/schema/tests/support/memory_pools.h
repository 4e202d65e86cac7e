#pragma once

// Node value pools for tests and tools: every converted value gets the next id, strings come back
// as std::string and everything else as it was given. Installed for the lifetime of the object.

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "schema/src/node_value_pools.h"

namespace Schema {

class MemoryPools : public NodeValuePools {
 public:
  MemoryPools() { setNodeValuePools(this); }
  ~MemoryPools() override { setNodeValuePools(nullptr); }

  bool restore(uint32_t field, uint32_t id, std::any& out) const override {
    if (id >= values_.size()) return false;
    if (auto* s = std::any_cast<std::shared_ptr<const std::string>>(&values_[id])) {
      out = **s;
      return true;
    }
    out = values_[id];
    return true;
  }
  uint32_t convert(uint32_t field, const std::any& value) override {
    if (refuse_) return 0xFFFFFFFFu;
    values_.push_back(value);
    return uint32_t(values_.size() - 1);
  }
  // Makes every later convert() fail, as pools without a handler for the field do.
  void refuseAll(bool refuse) { refuse_ = refuse; }
  size_t size() const { return values_.size(); }

 private:
  std::vector<std::any> values_;
  bool refuse_ = false;
};

}  // namespace Schema
