#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

class ITree;

// The number after "<prefix> " in a name: leading whitespace skipped while the value is 0, digits
// up to the first other byte; 0 when the name does not start with the key or the number overflows.
int32_t parse_name_number(const std::string& name, const std::string& key);

// A traversal visitor keeping the largest number after the key among the names it visits.
class MaxPrefixNumberCollector {
 public:
  MaxPrefixNumberCollector(int32_t* maximum, const std::string* key) : maximum_(maximum), key_(key) {}
  bool operator()(const std::shared_ptr<entity::BaseNodeMixin>& node) const;

 private:
  int32_t* maximum_;
  const std::string* key_;
};

// The smallest number above the page count (internal-only pages not counted) that no page name
// "<prefix> <n>" uses.
int64_t nextPageNumber(ITree& tree, const std::string& prefix);
int32_t maxPrefixNumberInSubtree(ITree& tree, const entity::NodeIdPtr& id, const std::string& prefix);
int32_t maxPrefixNumberInList(const std::vector<std::shared_ptr<entity::BaseNodeMixin>>& nodes,
                              const std::string& prefix);

// The name (field 5) of a node; empty without one.
std::string nodeName(const entity::BaseNodeMixin& node);

}  // namespace dataproc
