#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "entity/src/property/property.h"

namespace entity {

// The committed property of a node whose id is nested under an instance: guid (1) and guidPath
// (82) follow from the id, fields with a registered provider read from it, everything else from
// the parent set.
class IdBoundPropertyReader final : public SharedPropertyGetter {
 public:
  explicit IdBoundPropertyReader(NodeIdPtr id) : id_(std::move(id)) {}

  // Field 1: the id's GUID interned into the guid pool; field 82: the GUIDs of the id's parent
  // chain interned into the guidPath pool (0xFFFFFFFF for an id without parent). Both read 0
  // while no pools are published.
  uint32_t get(uint32_t field) const override;
  bool has(uint32_t field, bool deep) const override;
  bool getInto(uint32_t field, uint32_t& out) const override;
  // The parent set's keys with 1 and 82 added; fields served only by providers are not listed.
  ProKeyBitSet keys(bool deep) const override;
  // Fields 1 and 82 only.
  bool getOwn(uint32_t field, uint32_t& out) const override;
  const NodeIdPtr& nodeId() const override { return id_; }
  bool bindsNodeId() const override { return true; }
  // The provider of the field, else the parent set.
  std::shared_ptr<const SharedPropertyGetter> getterFor(uint32_t field) const override;
  // cloneFields over keys(true).
  std::shared_ptr<SharedProperty> clone() const override;

  // A new plain set with the fields of `mask` this reader finds, carrying this reader's id.
  // Throws std::runtime_error ("id can't be null") when the reader has no id.
  std::shared_ptr<SharedProperty> cloneFields(const ProKeyBitSet& mask) const;

  void setParentSet(std::shared_ptr<const SharedPropertyGetter> parent) { parent_ = std::move(parent); }
  std::shared_ptr<const SharedPropertyGetter> parentSet() const { return parent_; }
  // Every field of `mask` (bits 480 to 487 standing for 10000 to 10007) reads from `provider`.
  void setProvider(const ProKeyBitSet& mask, const std::shared_ptr<const SharedPropertyGetter>& provider);
  void clearProviders() { providers_.clear(); }

 private:
  struct FieldHash {
    size_t operator()(uint32_t field) const {
      uint64_t h = 0xcbf29ce484222325ull;
      for (int i = 0; i < 4; ++i) {
        h ^= (field >> (8 * i)) & 0xFF;
        h *= 0x100000001b3ull;
      }
      return size_t(h);
    }
  };
  const SharedPropertyGetter* sourceOf(uint32_t field) const;

  NodeIdPtr id_;
  std::shared_ptr<const SharedPropertyGetter> parent_;
  std::unordered_map<uint32_t, std::shared_ptr<const SharedPropertyGetter>, FieldHash> providers_;
};

}  // namespace entity
