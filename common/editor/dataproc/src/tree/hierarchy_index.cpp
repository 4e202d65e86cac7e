#include "dataproc/src/tree/hierarchy_index.h"

#include <algorithm>
#include <utility>

#include "absl/container/flat_hash_map.h"
#include "dataproc/src/tree/node_position.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

const ChildIds& emptyChildren() {
  static const ChildIds kEmpty;
  return kEmpty;
}

void eraseFirst(ChildIds& list, const entity::NodeIdPtr& id) {
  entity::NodeIdEqual equal;
  auto it = std::find_if(list.begin(), list.end(), [&](const entity::NodeIdPtr& c) { return equal(c, id); });
  if (it != list.end()) list.erase(it);
}

}  // namespace

void HierarchyIndex::expandIfNeeded(const entity::NodeIdPtr& id) {
  if (lazyExpandHook_ && lazyExpandHook_->needsExpansion(id)) lazyExpandHook_->expand(id, *this);
}

const ChildIds& HierarchyIndex::childrenRef(const entity::NodeIdPtr& id) {
  expandIfNeeded(id);
  return peekChildren(id);
}

const ChildIds& HierarchyIndex::peekChildren(const entity::NodeIdPtr& id) const {
  auto it = children_.find(id);
  return it == children_.end() || !it->second ? emptyChildren() : *it->second;
}

ChildIdsPtr HierarchyIndex::childrenShared(const entity::NodeIdPtr& id) {
  expandIfNeeded(id);
  auto it = children_.find(id);
  return it == children_.end() ? nullptr : it->second;
}

ChildIds HierarchyIndex::childrenCopy(const entity::NodeIdPtr& id) const {
  return peekChildren(id);
}

entity::NodeIdPtr HierarchyIndex::getParent(const entity::NodeIdPtr& id) const {
  auto it = parents_.find(id);
  return it == parents_.end() ? nullptr : it->second;
}

int64_t HierarchyIndex::indexOfChild(const NodePtr& parent, const NodePtr& child) {
  if (!parent || !child) return -1;
  const ChildIds& list = childrenRef(parent->nodeId());
  entity::NodeIdEqual equal;
  for (size_t i = 0; i < list.size(); ++i) {
    if (equal(list[i], child->nodeId())) return int64_t(i);
  }
  return -1;
}

bool HierarchyIndex::isInCycle(const entity::NodeIdPtr& id) const {
  entity::NodeIdSet visited;
  entity::NodeIdPtr current = id;
  while (current) {
    if (!visited.insert(current).second) return true;
    auto it = parents_.find(current);
    if (it == parents_.end()) return false;
    current = it->second;
  }
  return false;
}

void HierarchyIndex::insertByKey(ChildIds& list, const entity::NodeIdPtr& id, const entity::Decimal& key) {
  size_t low = 0;
  size_t high = list.size();
  while (low < high) {
    size_t mid = low + (high - low) / 2;
    if (key < delegate_->positionKey(list[mid])) {
      high = mid;
    } else {
      low = mid + 1;
    }
  }
  list.insert(list.begin() + int64_t(low), id);
}

void HierarchyIndex::attach(const NodePtr& node) {
  if (!node) return;
  entity::NodeIdPtr parent = positionParentId(*node);
  if (!parent || !delegate_ || !delegate_->exists(parent)) return;
  const entity::NodeIdPtr& id = node->nodeId();
  removeFromParent(id);
  ChildIds& list = mutableChildren(parent);
  insertByKey(list, id, positionKeyOf(*node));
  parents_[id] = parent;
  auto own = children_.find(id);
  if (own != children_.end() && own->second) {
    for (const entity::NodeIdPtr& child : *own->second) parents_[child] = id;
  }
}

void HierarchyIndex::reattach(const NodePtr& node) {
  if (!node) return;
  const entity::NodeIdPtr& id = node->nodeId();
  detach(id, getParent(id));
  attach(node);
}

void HierarchyIndex::detachNode(const NodePtr& node) {
  if (!node) return;
  const entity::NodeIdPtr& id = node->nodeId();
  auto it = parents_.find(id);
  if (it != parents_.end()) detach(id, entity::NodeIdPtr(it->second));
}

void HierarchyIndex::detach(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent) {
  if (children_.count(parent)) eraseFirst(mutableChildren(parent), id);
  parents_.erase(id);
}

void HierarchyIndex::removeFromParent(const entity::NodeIdPtr& id) {
  entity::NodeIdPtr parent = getParent(id);
  if (parent && children_.count(parent)) eraseFirst(mutableChildren(parent), id);
}

void HierarchyIndex::setParent(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent) {
  if (!parent) {
    parents_.erase(id);
  } else {
    parents_[id] = parent;
  }
}

void HierarchyIndex::setChildren(const entity::NodeIdPtr& parent, const entity::NodeIdSet& children) {
  placeChildren(parent, children.begin(), children.end(), children.size());
}

void HierarchyIndex::setOrderedChildren(const entity::NodeIdPtr& parent, const ChildIds& children) {
  placeChildren(parent, children.begin(), children.end(), children.size());
}

template <typename Iterator>
void HierarchyIndex::placeChildren(const entity::NodeIdPtr& parent, Iterator begin, Iterator end,
                                   size_t count) {
  bool parentKnown = delegate_ && delegate_->exists(parent);
  ChildIds& list = mutableChildren(parent);
  list.clear();
  if (!delegate_) return;
  // Each key is read once; the stable sort keeps equal keys in the order they came, as inserting
  // them one by one after their equals would. Children that come in order are not sorted again.
  struct Entry {
    entity::Decimal key;
    const entity::NodeIdPtr* id;
  };
  std::vector<Entry> entries;
  entries.reserve(count);
  for (Iterator it = begin; it != end; ++it) {
    std::optional<entity::Decimal> key = delegate_->placedKey(*it);
    if (key) entries.push_back(Entry{std::move(*key), &*it});
  }
  auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
  if (!std::is_sorted(entries.begin(), entries.end(), byKey)) {
    std::stable_sort(entries.begin(), entries.end(), byKey);
  }
  list.reserve(entries.size());
  for (const Entry& entry : entries) {
    list.push_back(*entry.id);
    if (parentKnown) parents_[*entry.id] = parent;
  }
}

ChildIds& HierarchyIndex::mutableChildren(const entity::NodeIdPtr& id) {
  ChildIdsPtr& slot = children_[id];
  if (!slot) {
    slot = std::make_shared<ChildIds>();
  } else if (slot.use_count() > 1) {
    slot = std::make_shared<ChildIds>(*slot);
  }
  return *slot;
}

void HierarchyIndex::build(const entity::NodeIdMap<NodePtr>& nodes, const NodePtr& excluded) {
  if (!delegate_) return;
  struct Entry {
    entity::Decimal key;
    entity::NodeIdPtr id;
  };
  entity::NodeIdMap<std::vector<Entry>> grouped;
  parents_.reserve(parents_.size() + nodes.size());
  // Siblings name the same parent GUID: each is interned once.
  absl::flat_hash_map<uint64_t, entity::NodeIdPtr> parentOfGuid;
  for (const auto& [id, node] : nodes) {
    if (!node || node == excluded) continue;
    std::shared_ptr<const Schema::ParentIndex> index = node->parentIndex();
    if (!index || !index->guid()) continue;
    const Schema::GUID& guid = *index->guid();
    entity::NodeIdPtr& parent =
        parentOfGuid[(uint64_t(guid.sessionNumber()) << 32) | uint64_t(guid.localNumber())];
    if (!parent) parent = entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(guid, nullptr));
    grouped[parent].push_back(Entry{node->positionKey(), id});
  }
  for (auto& [parent, entries] : grouped) {
    if (!delegate_->exists(parent)) continue;
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.key < b.key; });
    ChildIds& list = mutableChildren(parent);
    list.reserve(list.size() + entries.size());
    for (Entry& entry : entries) {
      parents_[entry.id] = parent;
      list.push_back(std::move(entry.id));
    }
  }
}

void HierarchyIndex::clear() {
  children_.clear();
  parents_.clear();
}

void HierarchyIndex::releaseMemory() {
  entity::NodeIdMap<ChildIdsPtr>().swap(children_);
  entity::NodeIdMap<entity::NodeIdPtr>().swap(parents_);
}

}  // namespace dataproc
