#include "dataproc/src/tree/shadow_tree.h"

#include <algorithm>
#include <optional>

#include "absl/log/log.h"
#include "dataproc/src/tree/node_position.h"

namespace dataproc {
namespace {

thread_local int tCommittedViewDepth = 0;
std::atomic<uint64_t> gShadowRevision{0};

constexpr uint32_t kTypeField = 4;

const char* reasonOf(const entity::NodeIdPtr& id) {
  return !id ? "null id" : "instance-child id";
}

}  // namespace

CommittedViewScope::CommittedViewScope() {
  ++tCommittedViewDepth;
}
CommittedViewScope::~CommittedViewScope() {
  --tCommittedViewDepth;
}
bool in_committed_view() {
  return tCommittedViewDepth > 0;
}

ShadowTree::ShadowTree(ITree* forward, NodeFactory factory)
    : forward_(forward), factory_(std::move(factory)) {
  takeRevision();
}

void ShadowTree::takeRevision() {
  revision_ = ++gShadowRevision;
}

NodePtr ShadowTree::makeShadowNode(const NodePtr& base,
                                   const std::shared_ptr<entity::SharedProperty>& delta) {
  if (!base || !factory_) return nullptr;
  // The delta is the top layer; every field it lacks is read from the base node.
  delta->setFallback(base->property());
  return factory_(delta);
}

NodePtr ShadowTree::touch(const entity::NodeIdPtr& id) {
  if (!canTouch(id)) {
    LOG(WARNING) << "[ShadowTree] touch rejected on " << reasonOf(id)
                 << "; callers must use canTouch() pre-check";
    return nullptr;
  }
  if (!in_committed_view() && tombstones_.count(id)) {
    LOG(WARNING) << "[ShadowTree] touch rejected: id is tombstoned in this transaction";
    return nullptr;
  }
  auto it = shadowNodes_.find(id);
  if (it != shadowNodes_.end() && it->second) return it->second;
  takeRevision();
  NodePtr base = forward_ ? forward_->getNodeImpl(id) : nullptr;
  if (!base) return nullptr;
  auto delta = std::make_shared<entity::SharedProperty>();
  deltas_[id] = delta;
  NodePtr shadow = makeShadowNode(base, delta);
  if (shadow) shadowNodes_[id] = shadow;
  return shadow;
}

NodePtr ShadowTree::registerNode(const entity::NodeIdPtr& id,
                                 const std::shared_ptr<entity::SharedProperty>& properties,
                                 const NodePtr& node) {
  takeRevision();
  NodePtr registered = node;
  if (!registered && factory_) {
    auto raw = std::make_shared<entity::SharedProperty>();
    raw->merge(properties, false);
    raw->setGuid(id);
    registered = factory_(raw);
  }
  if (!registered) return nullptr;
  registered_[id] = registered;
  auto delta = std::make_shared<entity::SharedProperty>();
  deltas_[id] = delta;
  NodePtr shadow = makeShadowNode(registered, delta);
  NodePtr& slot = shadowNodes_[id];
  slot = shadow ? shadow : registered;
  // The node's key may differ from the one its parent's cached order was sorted by.
  forgetOrderAround(id, *properties);
  return slot;
}

NodePtr ShadowTree::insert(const entity::NodeIdPtr& id,
                           const std::shared_ptr<entity::SharedProperty>& properties, const NodePtr& node) {
  if (!canTouch(id) || !properties || !properties->has(kTypeField, false)) {
    LOG(WARNING) << "[ShadowTree] insert rejected on "
                 << (canTouch(id) ? "invalid id or property" : reasonOf(id));
    return nullptr;
  }
  if (shadowNodes_.count(id)) {
    LOG(WARNING) << "[ShadowTree] insert rejected: id already has record (use touch or replace instead)";
    return nullptr;
  }
  if (!in_committed_view() && tombstones_.count(id)) {
    LOG(WARNING) << "[ShadowTree] insert rejected: id is tombstoned in this transaction";
    return nullptr;
  }
  if (forward_ && forward_->getNodeImpl(id)) {
    LOG(WARNING)
        << "[ShadowTree] insert rejected: id already exists in forward tree (use touch or replace instead)";
    return nullptr;
  }
  return registerNode(id, properties, node);
}

NodePtr ShadowTree::replace(const entity::NodeIdPtr& id,
                            const std::shared_ptr<entity::SharedProperty>& properties, const NodePtr& node) {
  if (!canTouch(id) || !properties || !properties->has(kTypeField, false)) {
    LOG(WARNING) << "[ShadowTree] replace rejected on "
                 << (canTouch(id) ? "invalid id or property" : reasonOf(id));
    return nullptr;
  }
  if (!in_committed_view() && tombstones_.count(id)) {
    LOG(WARNING) << "[ShadowTree] replace rejected: id is tombstoned in this transaction";
    return nullptr;
  }
  NodePtr forwardNode = forward_ ? forward_->getNodeImpl(id) : nullptr;
  NodePtr registered = in_committed_view() ? nullptr : getRegisteredNode(id);
  if (!forwardNode && !registered) {
    LOG(WARNING) << "[ShadowTree] replace rejected: id not found in forward tree (use insert instead)";
    return nullptr;
  }
  uint32_t current = nodeTypeOf(forwardNode ? forwardNode : registered);
  if (current == properties->get(kTypeField)) {
    LOG(WARNING) << "[ShadowTree] replace rejected: new type identical to current type (use touch instead)";
    return nullptr;
  }
  return registerNode(id, properties, node);
}

void ShadowTree::forgetOrderAround(const entity::NodeIdPtr& id, const entity::SharedPropertyGetter& placed) {
  if (childrenCache_.empty()) return;
  if (entity::NodeIdPtr declared = positionParentId(placed)) childrenCache_.erase(declared);
  auto entry = parentTable_.find(id);
  if (entry != parentTable_.end() && entry->second) childrenCache_.erase(entry->second);
  if (forward_) {
    if (entity::NodeIdPtr parent = forward_->parentIdOf(id)) childrenCache_.erase(parent);
  }
}

void ShadowTree::dirtyParent(const entity::NodeIdPtr& parent) {
  if (!parent) return;
  dirtyParents_.insert(parent);
  childrenCache_.erase(parent);
}

void ShadowTree::tombstone(const entity::NodeIdPtr& id) {
  if (!canTouch(id)) {
    LOG(WARNING) << "[ShadowTree] tombstone rejected on " << reasonOf(id);
    return;
  }
  if (NodePtr parent = parentNodeOf(id)) dirtyParent(parent->nodeId());
  tombstones_.insert(id);
  takeRevision();
}

bool ShadowTree::isSelfOrAncestor(const entity::NodeIdPtr& ancestor, const entity::NodeIdPtr& id) {
  entity::NodeIdSet visited;
  for (entity::NodeIdPtr current = id; current; current = parentIdOf(current)) {
    if (sameId(current, ancestor)) return true;
    if (!visited.insert(current).second) return false;
  }
  return false;
}

bool ShadowTree::setParent(const entity::NodeIdPtr& child, const entity::NodeIdPtr& parent) {
  if (!child || isInstanceChildId(child) || isInstanceChildId(parent)) {
    LOG(WARNING) << "[ShadowTree] setParent rejected: "
                 << "child_id="
                 << (!child                     ? "null"
                     : isInstanceChildId(child) ? "instance-child"
                                                : "ok")
                 << ", parent_id="
                 << (!parent                     ? "null(detach)"
                     : isInstanceChildId(parent) ? "instance-child"
                                                 : "ok");
    return false;
  }
  if (parent && isSelfOrAncestor(child, parent)) {
    LOG(WARNING) << "[ShadowTree] setParent rejected: parent " << idText(parent) << " lies inside "
                 << idText(child);
    return false;
  }
  entity::NodeIdPtr oldParent;
  auto entry = parentTable_.find(child);
  bool hadEntry = entry != parentTable_.end();
  if (hadEntry) {
    oldParent = entry->second;
  } else if (NodePtr node = parentNodeOf(child)) {
    oldParent = node->nodeId();
  }
  dirtyParent(oldParent);
  dirtyParent(parent);
  if (hadEntry && entry->second) {
    auto added = addedChildren_.find(entry->second);
    if (added != addedChildren_.end()) {
      added->second.erase(child);
      if (added->second.empty()) addedChildren_.erase(added);
    }
  }
  if (parent) addedChildren_[parent].insert(child);
  parentTable_[child] = parent;
  return true;
}

void ShadowTree::writeDelta(const entity::NodeIdPtr& id,
                            const std::shared_ptr<entity::SharedProperty>& changes) {
  auto it = deltas_.find(id);
  if (it == deltas_.end()) {
    LOG(WARNING) << "[ShadowTree] writeDelta on untouched id=" << (id ? idText(id) : std::string("null"));
    return;
  }
  if (!changes) return;
  it->second->merge(changes, false);
  uint32_t word = 0;
  if (changes->getOwn(kParentIndexField, word) && !in_committed_view()) {
    auto registered = registered_.find(id);
    if (registered != registered_.end() && registered->second) {
      if (auto own = registered->second->ownProperty()) own->set(kParentIndexField, word);
    }
    // The parent's order may change with the new key.
    if (entity::NodeIdPtr parent = parentIdOf(id)) childrenCache_.erase(parent);
  }
}

void ShadowTree::clear() {
  takeRevision();
  shadowNodes_.clear();
  deltas_.clear();
  registered_.clear();
  tombstones_.clear();
  parentTable_.clear();
  addedChildren_.clear();
  dirtyParents_.clear();
  childrenCache_.clear();
}

bool ShadowTree::isTombstoned(const entity::NodeIdPtr& id) const {
  return !in_committed_view() && tombstones_.count(id) != 0;
}

std::shared_ptr<entity::SharedProperty> ShadowTree::getDelta(const entity::NodeIdPtr& id) const {
  if (in_committed_view()) return nullptr;
  auto it = deltas_.find(id);
  return it == deltas_.end() ? nullptr : it->second;
}

bool ShadowTree::hasDeltaField(const entity::NodeIdPtr& id, uint32_t field) const {
  auto delta = getDelta(id);
  return delta && delta->has(field, false);
}

NodePtr ShadowTree::getRegisteredNode(const entity::NodeIdPtr& id) const {
  if (in_committed_view()) return nullptr;
  auto it = registered_.find(id);
  return it == registered_.end() ? nullptr : it->second;
}

NodePtr ShadowTree::getNodeImpl(const entity::NodeIdPtr& id) {
  if (in_committed_view()) return forward_ ? forward_->getNodeImpl(id) : nullptr;
  if (tombstones_.count(id)) return nullptr;
  auto it = shadowNodes_.find(id);
  if (it != shadowNodes_.end() && it->second) return it->second;
  return forward_ ? forward_->getNodeImpl(id) : nullptr;
}

entity::NodeIdPtr ShadowTree::parentIdOf(const entity::NodeIdPtr& id) {
  if (in_committed_view()) return forward_ ? forward_->parentIdOf(id) : nullptr;
  if (tombstones_.count(id)) return nullptr;
  auto entry = parentTable_.find(id);
  if (entry != parentTable_.end()) {
    return entry->second && !tombstones_.count(entry->second) ? entry->second : nullptr;
  }
  return forward_ ? forward_->parentIdOf(id) : nullptr;
}

NodePtr ShadowTree::parentNodeOf(const entity::NodeIdPtr& id) {
  if (in_committed_view()) return forward_ ? forward_->parentNodeOf(id) : nullptr;
  if (tombstones_.count(id)) return nullptr;
  auto entry = parentTable_.find(id);
  if (entry != parentTable_.end()) {
    return entry->second && !tombstones_.count(entry->second) ? getNodeImpl(entry->second) : nullptr;
  }
  NodePtr parent = forward_ ? forward_->parentNodeOf(id) : nullptr;
  return parent ? getNodeImpl(parent->nodeId()) : nullptr;
}

const std::vector<entity::NodeIdPtr>& ShadowTree::childIdsOf(const entity::NodeIdPtr& parent) {
  static const std::vector<entity::NodeIdPtr> kEmpty;
  if (!parent) return kEmpty;
  auto cached = childrenCache_.find(parent);
  if (cached != childrenCache_.end()) return cached->second;

  std::vector<entity::NodeIdPtr> ids;
  if (forward_) ids = forward_->childIdsOf(parent);
  entity::NodeIdSet seen(ids.begin(), ids.end());
  auto added = addedChildren_.find(parent);
  if (added != addedChildren_.end()) {
    for (const entity::NodeIdPtr& child : added->second) {
      if (seen.insert(child).second) ids.push_back(child);
    }
  }
  std::erase_if(ids, [&](const entity::NodeIdPtr& child) {
    auto entry = parentTable_.find(child);
    if (entry != parentTable_.end() && !sameId(entry->second, parent)) return true;
    return !in_committed_view() && tombstones_.count(child) != 0;
  });
  struct Entry {
    entity::NodeIdPtr id;
    std::optional<entity::Decimal> key;
  };
  std::vector<Entry> entries;
  entries.reserve(ids.size());
  for (entity::NodeIdPtr& id : ids) {
    NodePtr node = getNodeImpl(id);
    entries.push_back(
        Entry{std::move(id), node ? std::optional<entity::Decimal>(positionKeyOf(*node)) : std::nullopt});
  }
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.key && b.key) return *a.key < *b.key;
    return a.key.has_value() && !b.key.has_value();
  });
  std::vector<entity::NodeIdPtr>& out = childrenCache_[parent];
  out.clear();
  for (Entry& entry : entries) out.push_back(std::move(entry.id));
  return out;
}

ChildList ShadowTree::childrenOf(const entity::NodeIdPtr& id) {
  if (in_committed_view()) return forward_ ? forward_->childrenOf(id) : ChildList();
  if (tombstones_.count(id)) return ChildList();
  auto nodes = std::make_shared<NodeList>();
  std::vector<entity::NodeIdPtr> ids = childIdsOf(id);
  for (const entity::NodeIdPtr& child : ids) {
    if (NodePtr node = getNodeImpl(child)) nodes->push_back(std::move(node));
  }
  return ChildList(std::move(nodes));
}

NodePtr ShadowTree::pageOf(const entity::NodeIdPtr& id) {
  if (in_committed_view()) return forward_ ? forward_->pageOf(id) : nullptr;
  if (!id || tombstones_.count(id)) return nullptr;
  entity::NodeIdPtr current = isInstanceChildId(id) ? entity::makeNodeIdHandle(id->record()->unparented) : id;
  entity::NodeIdSet visited;
  while (current) {
    NodePtr node = getNodeImpl(current);
    if (!node) return nullptr;
    if (!visited.insert(node->nodeId()).second) return nullptr;
    if (nodeTypeOf(node) == kPageNodeType) return node;
    current = parentIdOf(node->nodeId());
  }
  return nullptr;
}

void ShadowTree::forEachShadowNode(const std::function<void(const NodePtr&)>& fn) {
  if (!fn || in_committed_view()) return;
  for (const auto& [id, node] : shadowNodes_) {
    if (node) fn(node);
  }
}

}  // namespace dataproc
