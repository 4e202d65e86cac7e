#include "dataproc/src/mutable/reorder_children_task.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "entity/src/position/decimal.h"

namespace dataproc {
namespace {

using ParentIndexValues = std::vector<std::pair<entity::NodeIdPtr, std::pair<Schema::GUID, std::string>>>;

// The new order of the child positions 0..n-1.
std::vector<size_t> reordered(const std::vector<bool>& marked, int32_t kind) {
  size_t n = marked.size();
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t(0));
  switch (kind) {
    case ReorderChildrenTask::kToEnd:
      std::stable_partition(order.begin(), order.end(), [&](size_t i) { return !marked[i]; });
      break;
    case ReorderChildrenTask::kToStart:
      std::stable_partition(order.begin(), order.end(), [&](size_t i) { return marked[i]; });
      break;
    case ReorderChildrenTask::kStepForward:
      for (size_t i = n - 1; i-- > 0;) {
        if (marked[order[i]] && !marked[order[i + 1]]) std::swap(order[i], order[i + 1]);
      }
      break;
    case ReorderChildrenTask::kStepBack:
      for (size_t i = 1; i < n; ++i) {
        if (marked[order[i]] && !marked[order[i - 1]]) std::swap(order[i], order[i - 1]);
      }
      break;
    default:
      break;
  }
  return order;
}

// The key past every key that starts with the left key's run of '~' digits.
std::string keyAfter(const std::string& left) {
  size_t tildes = 0;
  while (tildes < left.size() && left[tildes] == '~') ++tildes;
  return std::string(tildes + 1, '~');
}

void reorderParent(ITree& tree, const NodePtr& parent, const entity::NodeIdSet& selected, int32_t kind,
                   ParentIndexValues& values) {
  NodeList children = tree.getChildren(parent).toVector();
  if (children.empty()) return;
  std::vector<bool> marked(children.size());
  size_t count = 0;
  for (size_t i = 0; i < children.size(); ++i) {
    marked[i] = children[i] && selected.contains(children[i]->nodeId());
    count += marked[i] ? 1 : 0;
  }
  if (count == 0 || count == children.size()) return;
  std::vector<size_t> order = reordered(marked, kind);
  const Schema::GUID& parentGuid = parent->nodeId()->guid();
  for (size_t k = 0; k < order.size();) {
    if (!marked[order[k]]) {
      ++k;
      continue;
    }
    size_t l = k;
    while (l < order.size() && marked[order[l]]) ++l;
    std::string left = k == 0 ? std::string(1, ' ') : children[order[k - 1]]->positionKey().digits();
    std::string right = l < order.size() ? children[order[l]]->positionKey().digits() : keyAfter(left);
    entity::Decimal rightKey(right);
    entity::Decimal key = entity::Decimal(left).middleOf(rightKey);
    for (size_t i = k; i < l; ++i) {
      const NodePtr& child = children[order[i]];
      if (child->positionKey().digits() != key.digits()) {
        values.push_back({child->nodeId(), {parentGuid, key.digits()}});
      }
      key = key.middleOf(rightKey);
    }
    k = l;
  }
}

}  // namespace

void ReorderChildrenTask::perform() {
  std::shared_ptr<ITree> view = tree();
  if (!view || !editor_ || nodes_.empty()) return;
  std::vector<std::pair<NodePtr, entity::NodeIdSet>> groups;
  entity::NodeIdMap<size_t> groupOf;
  for (const NodePtr& node : nodes_) {
    if (!node) continue;
    NodePtr parent = view->getParent(node);
    if (!parent || !parent->nodeId()) continue;
    auto [it, inserted] = groupOf.try_emplace(parent->nodeId(), groups.size());
    if (inserted) groups.push_back({parent, {}});
    groups[it->second].second.insert(node->nodeId());
  }
  ParentIndexValues values;
  for (const auto& [parent, selected] : groups) reorderParent(*view, parent, selected, kind_, values);
  if (!values.empty()) editor_->setParentIndexes(values);
}

}  // namespace dataproc
