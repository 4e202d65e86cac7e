#include "dataproc/src/tree/name_numbers.h"

#include <set>

#include "dataproc/src/tree/tree.h"
#include "entity/src/utils/property.h"

namespace dataproc {
namespace {

bool isSkippable(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

int32_t parse_name_number(const std::string& name, const std::string& key) {
  if (name.size() <= key.size() || name.compare(0, key.size(), key) != 0) return 0;
  int64_t value = 0;
  for (size_t i = key.size(); i < name.size(); ++i) {
    char c = name[i];
    if (value == 0 && isSkippable(c)) continue;
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return 0;
  }
  return int32_t(value);
}

std::string nodeName(const entity::BaseNodeMixin& node) {
  return node.name();
}

bool MaxPrefixNumberCollector::operator()(const std::shared_ptr<entity::BaseNodeMixin>& node) const {
  if (node) *maximum_ = std::max(*maximum_, parse_name_number(nodeName(*node), *key_));
  return true;
}

int64_t nextPageNumber(ITree& tree, const std::string& prefix) {
  std::string key = prefix + " ";
  NodeList pages = tree.getPages(false);
  std::set<int64_t> used;
  for (const NodePtr& page : pages) {
    if (page) used.insert(parse_name_number(nodeName(*page), key));
  }
  int64_t number = int64_t(pages.size()) + 1;
  while (used.count(number)) ++number;
  return number;
}

int32_t maxPrefixNumberInSubtree(ITree& tree, const entity::NodeIdPtr& id, const std::string& prefix) {
  std::string key = prefix + " ";
  int32_t maximum = 0;
  tree.depthFirstTraversal(tree.getNodeImpl(id), MaxPrefixNumberCollector(&maximum, &key));
  return maximum;
}

int32_t maxPrefixNumberInList(const std::vector<std::shared_ptr<entity::BaseNodeMixin>>& nodes,
                              const std::string& prefix) {
  std::string key = prefix + " ";
  int32_t maximum = 0;
  MaxPrefixNumberCollector collect(&maximum, &key);
  for (const auto& node : nodes) collect(node);
  return maximum;
}

}  // namespace dataproc
