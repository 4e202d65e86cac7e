#include "dataproc/src/tree/tree.h"

#include <array>
#include <deque>
#include <stdexcept>

#include "absl/container/flat_hash_set.h"
#include "absl/log/log.h"
#include "dataproc/src/node_types.h"
#include "dataproc/src/tree/name_numbers.h"
#include "dataproc/src/tree/node_position.h"
#include "entity/src/utils/node_id_convert.h"

namespace dataproc {
namespace {

std::atomic<uint64_t> gTreeSerial{0};

entity::NodeIdPtr idOf(const NodePtr& node) {
  return node ? node->nodeId() : nullptr;
}

// Ids seen on one ancestor walk: 32 inline, then a hash set.
class SeenIds {
 public:
  // False when the id was seen before.
  bool insert(const entity::NodeIdPtr& id) {
    for (size_t i = 0; i < count_; ++i) {
      if (sameId(inline_[i], id)) return false;
    }
    if (count_ < inline_.size()) {
      inline_[count_++] = id;
      return true;
    }
    return overflow_.insert(id).second;
  }

 private:
  std::array<entity::NodeIdPtr, 32> inline_;
  size_t count_ = 0;
  entity::NodeIdSet overflow_;
};

}  // namespace

bool nodeFlag(const entity::BaseNodeMixin& node, uint32_t field) {
  uint32_t word = 0;
  return node.getInto(field, word) && word != 0;
}

std::string idText(const entity::NodeIdPtr& id) {
  return id ? guids_to_string(*id) : std::string("nullptr");
}

NodePtr ChildList::at(uint64_t i) const {
  if (nodes_) return i < nodes_->size() ? (*nodes_)[i] : nullptr;
  if (!ids_ || i >= ids_->size()) return nullptr;
  if (cache_) return cache_->get((*ids_)[i]);
  if (resolver_) return resolver_((*ids_)[i]);
  return nullptr;
}

NodeList ChildList::toVector() const {
  NodeList out;
  uint64_t n = size();
  out.reserve(n);
  for (uint64_t i = 0; i < n; ++i) out.push_back(at(i));
  return out;
}

// ---- ITree defaults and helpers ----

entity::NodeIdPtr ITree::parentIdOf(const entity::NodeIdPtr& id) {
  return idOf(parentNodeOf(id));
}

entity::NodeIdPtr ITree::resolveAssetRef(const Schema::AssetRef&) {
  return nullptr;
}

int64_t ITree::nextPageNumber(const std::string& baseName) {
  return dataproc::nextPageNumber(*this, baseName);
}

int32_t ITree::maxNameNumberInSubtree(const NodePtr& node, const std::string& baseName) {
  return node ? maxPrefixNumberInSubtree(*this, node->nodeId(), baseName) : 0;
}

int32_t ITree::maxNameNumberInChildren(const NodePtr& node, const std::string& baseName) {
  if (!node) return 0;
  uint32_t type = nodeTypeOf(node);
  if (type != kPageNodeType && !is_container_type(Schema::NodeType(type))) return 0;
  return maxPrefixNumberInList(getChildren(node).toVector(), baseName);
}

void ITree::depthFirstTraversal(const NodePtr& root, const Visitor& visitor) {
  if (!root) return;
  std::vector<NodePtr> stack{root};
  // Visited ids by their interned records: equal ids share one record, and the set's probes then
  // compare plain pointers.
  absl::flat_hash_set<const entity::NodeIdRecord*> visited;
  while (!stack.empty()) {
    NodePtr node = std::move(stack.back());
    stack.pop_back();
    if (!node) continue;
    const entity::NodeIdPtr& id = node->nodeId();
    if (!visited.insert(id ? id->record() : nullptr).second) continue;
    if (!visitor(node)) continue;
    NodeList children = childrenOf(node->nodeId()).toVector();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (*it) stack.push_back(std::move(*it));
    }
  }
}

bool ITree::walkAncestors(const NodePtr& node, const AncestorVisitor& visitor, bool includeSelf) {
  if (!node) return true;
  if (includeSelf && !visitor(node)) return true;
  SeenIds seen;
  NodePtr current = parentNodeOf(node->nodeId());
  while (current) {
    entity::NodeIdPtr id = current->nodeId();
    if (!seen.insert(id)) return false;
    if (!visitor(current)) return true;
    current = parentNodeOf(id);
  }
  return true;
}

bool ITree::contains(const NodePtr& node) {
  if (!node) return false;
  NodePtr doc = document();
  bool found = false;
  walkAncestors(
      node,
      [&](const NodePtr& n) {
        if (n == doc) {
          found = true;
          return false;
        }
        return true;
      },
      true);
  return found;
}

bool ITree::isNodeInCycle(const NodePtr& node) {
  if (!node) return false;
  return !walkAncestors(
      node, [](const NodePtr&) { return true; }, false);
}

uint64_t ITree::depth(const NodePtr& node) {
  if (!node || nodeTypeOf(node) == kDocumentNodeType) return 0;
  uint64_t count = 0;
  walkAncestors(
      node,
      [&](const NodePtr& n) {
        ++count;
        return nodeTypeOf(n) != kDocumentNodeType;
      },
      false);
  return count;
}

NodePtr ITree::getReferenceFrame(const NodePtr& node) {
  if (!node) return nullptr;
  NodePtr frame;
  walkAncestors(
      parentNodeOf(node->nodeId()),
      [&](const NodePtr& n) {
        uint32_t type = nodeTypeOf(n);
        if (type == kGroupNodeType || type == kBooleanOperationNodeType) return true;
        frame = n;
        return false;
      },
      true);
  return frame;
}

NodePtr ITree::lowestCommonAncestor(const NodePtr& a, const NodePtr& b) {
  if (!a || !b) return nullptr;
  return lowestCommonAncestor(std::set<NodePtr>{a, b});
}

NodePtr ITree::lowestCommonAncestor(const std::set<NodePtr>& nodes) {
  if (nodes.empty()) return nullptr;
  if (nodes.size() == 1) return *nodes.begin();
  auto depthOf = [&](const NodePtr& n) -> uint64_t {
    return nodeTypeOf(n) == kDocumentNodeType ? 0 : depth(n);
  };
  uint64_t target = depthOf(*nodes.begin());
  for (const NodePtr& n : nodes) {
    if (!contains(n)) return nullptr;
    target = std::min(target, depthOf(n));
  }
  std::set<NodePtr> level;
  for (NodePtr n : nodes) {
    while (n && nodeTypeOf(n) != kDocumentNodeType && depth(n) > target) n = getParent(n);
    level.insert(n);
  }
  while (level.size() >= 2) {
    std::set<NodePtr> next;
    for (const NodePtr& n : level) {
      if (!n) break;
      NodePtr parent = getParent(n);
      if (!parent) break;
      next.insert(parent);
    }
    if (next.empty()) return nullptr;
    level = std::move(next);
  }
  return level.empty() ? nullptr : *level.begin();
}

ChildList ITree::getChildren(const NodePtr& node) {
  return node ? childrenOf(node->nodeId()) : ChildList();
}

NodePtr ITree::getParent(const NodePtr& node) {
  return node ? parentNodeOf(node->nodeId()) : nullptr;
}

NodePtr ITree::getCanvas(const NodePtr& node) {
  if (!node || nodeTypeOf(node) == kDocumentNodeType) return nullptr;
  return pageOf(node->nodeId());
}

NodeList ITree::getPages(bool includeInternalOnly) {
  NodeList pages;
  NodePtr doc = document();
  if (!doc) return pages;
  ChildList children = childrenOf(doc->nodeId());
  for (uint64_t i = 0; i < children.size(); ++i) {
    NodePtr child = children.at(i);
    if (!child || nodeTypeOf(child) != kPageNodeType) continue;
    if (!includeInternalOnly && nodeFlag(*child, kInternalOnlyField)) continue;
    pages.push_back(std::move(child));
  }
  return pages;
}

NodeList ITree::getContentPages() {
  NodeList out;
  for (NodePtr& page : getPages(true)) {
    if (page && !nodeFlag(*page, kInternalOnlyField) && !nodeFlag(*page, kPageDividerField)) {
      out.push_back(std::move(page));
    }
  }
  return out;
}

NodePtr ITree::getFirstContentPage() {
  NodeList pages = getContentPages();
  return pages.empty() ? nullptr : pages.front();
}

NodePtr ITree::getNextContentPage(const entity::NodeIdPtr& pageId) {
  if (!pageId) return nullptr;
  NodeList pages = getPages(false);
  size_t n = pages.size();
  if (n == 0) return nullptr;
  size_t i = 0;
  while (i < n && !(pages[i] && sameId(pages[i]->nodeId(), pageId))) ++i;
  for (size_t j = 1; j <= n; ++j) {
    const NodePtr& page = pages[(i + j) % n];
    if (!page || nodeFlag(*page, kPageDividerField)) continue;
    return page;
  }
  return nullptr;
}

NodePtr ITree::getInternalOnlyPage() {
  for (NodePtr& page : getPages(true)) {
    if (page && nodeFlag(*page, kInternalOnlyField)) return page;
  }
  return nullptr;
}

uint64_t ITree::indexInParent(const NodePtr& parent, const NodePtr& child) {
  constexpr uint64_t kNotFound = ~uint64_t(0);
  if (!parent || !child) return kNotFound;
  ChildList children = childrenOf(parent->nodeId());
  const entity::NodeIdPtr& childId = child->nodeId();
  if (children.hasIds()) {
    const ChildIds& ids = *children.ids();
    for (size_t i = 0; i < ids.size(); ++i) {
      if (sameId(ids[i], childId)) return i;
    }
    return kNotFound;
  }
  for (uint64_t i = 0; i < children.size(); ++i) {
    NodePtr entry = children.at(i);
    if (entry && sameId(entry->nodeId(), childId)) return i;
  }
  return kNotFound;
}

std::vector<entity::NodeIdPtr> ITree::childIdsOf(const entity::NodeIdPtr& id) {
  ChildList children = childrenOf(id);
  if (children.hasIds()) return *children.ids();
  std::vector<entity::NodeIdPtr> out;
  for (uint64_t i = 0; i < children.size(); ++i) {
    if (NodePtr child = children.at(i)) out.push_back(child->nodeId());
  }
  return out;
}

// ---- NodeTree ----

NodeTree::NodeTree() : serial_(++gTreeSerial), dataCache_(std::make_shared<DataCache>()) {
  owner_.bindToCurrentThread();
  dataCache_->owner().bind(owner_.owner());
}

NodeTree::~NodeTree() = default;

std::shared_ptr<NodeTree> NodeTree::create() {
  std::shared_ptr<NodeTree> tree(new NodeTree());
  tree->self_ = tree;
  return tree;
}

NodePtr NodeTree::getNodeImpl(const entity::NodeIdPtr& id) {
  owner_.check("NodeTree::getNodeImpl");
  if (instanceResolver_ && isInstanceChildId(id)) return instanceResolver_->getNode(sharedSelf(), id);
  if (!nodeCache_) return nullptr;
  if (NodePtr node = nodeCache_->get(id)) return node;
  if (topology_ && topology_->loadHook() && topology_->loadHook()->canLoad(id)) {
    topology_->loadHook()->load(id, *topology_);
    return nodeCache_->get(id);
  }
  return nullptr;
}

NodePtr NodeTree::pageOf(const entity::NodeIdPtr& id) {
  if (!id) return nullptr;
  entity::NodeIdPtr plain = id;
  if (isInstanceChildId(id)) plain = entity::makeNodeIdHandle(id->record()->unparented);
  NodePtr node = getNodeImpl(plain);
  if (!node || nodeTypeOf(node) == kDocumentNodeType) return nullptr;
  NodePtr page;
  walkAncestors(
      node,
      [&](const NodePtr& n) {
        if (nodeTypeOf(n) != kPageNodeType) return true;
        page = n;
        return false;
      },
      true);
  return page;
}

ChildList NodeTree::childrenOf(const entity::NodeIdPtr& id) {
  if (instanceResolver_ && isInstanceChildId(id) && instanceResolver_->handles(sharedSelf(), id)) {
    auto nodes = std::make_shared<NodeList>();
    for (const entity::NodeIdPtr& child : instanceResolver_->childIds(sharedSelf(), id)) {
      if (NodePtr node = instanceResolver_->getNode(sharedSelf(), child)) nodes->push_back(std::move(node));
    }
    return ChildList(std::move(nodes));
  }
  if (!topology_) return ChildList();
  return ChildList(topology_->childrenShared(id), nodeCache_.get());
}

entity::NodeIdPtr NodeTree::parentIdOf(const entity::NodeIdPtr& id) {
  if (instanceResolver_ && isInstanceChildId(id)) return instanceResolver_->parentId(sharedSelf(), id);
  return topology_ ? topology_->getParent(id) : nullptr;
}

NodePtr NodeTree::parentNodeOf(const entity::NodeIdPtr& id) {
  entity::NodeIdPtr parent = parentIdOf(id);
  return parent ? getNodeImpl(parent) : nullptr;
}

entity::NodeIdPtr NodeTree::resolveAssetRef(const Schema::AssetRef& ref) {
  return assetResolver_ ? assetResolver_->resolve(ref) : nullptr;
}

void NodeTree::setParentOf(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parentId) {
  if (topology_) topology_->setParent(id, parentId);
}

void NodeTree::depthFirstTraversal(const NodePtr& root, const Visitor& visitor) {
  if (!root) return;
  entity::NodeIdPtr rootId = root->nodeId();
  if (topology_ && topology_->isInCycle(rootId)) {
    LOG(WARNING) << "cycle detected in depthFirstTraversal, root node " << idText(rootId);
    visitor(root);
    return;
  }
  // A visited set as well: a cycle wholly below the root must not loop.
  ITree::depthFirstTraversal(root, visitor);
}

NodeList NodeTree::breadthFirstTraversal(const NodePtr& root, bool includeRoot) {
  NodeList result;
  if (!root) return result;
  entity::NodeIdPtr rootId = root->nodeId();
  if (topology_ && topology_->isInCycle(rootId)) {
    LOG(WARNING) << "cycle detected in breadthFirstTraversal, root node " << idText(rootId);
    if (includeRoot) result.push_back(root);
    return result;
  }
  entity::NodeIdSet visited{rootId};
  result.push_back(root);
  for (size_t i = 0; i < result.size(); ++i) {
    ChildIds children = topology_ ? topology_->childrenCopy(result[i]->nodeId()) : ChildIds();
    for (const entity::NodeIdPtr& child : children) {
      if (!visited.insert(child).second) continue;
      if (NodePtr node = getNodeImpl(child)) result.push_back(std::move(node));
    }
  }
  if (!includeRoot) result.erase(result.begin());
  return result;
}

NodePtr NodeTree::rebuildFromDataCache(const entity::NodeIdPtr& id) {
  if (!id || isInstanceChildId(id) || !dataCache_) return nullptr;
  auto property = dataCache_->lookup(id);
  if (!property) return nullptr;
  NodePtr node = nodeFactory_ ? nodeFactory_(property) : nullptr;
  if (!node) {
    LOG(WARNING) << "rebuildFromDataCache: build node failed, id=" << idText(id);
    return nullptr;
  }
  VLOG(2) << "rebuildFromDataCache: id=" << idText(id) << ", type=" << nodeTypeOf(node);
  return node;
}

void NodeTree::setCacheEvictionEnabled(bool enabled) {
  evictionEnabled_ = enabled;
  syncCacheEvictionConfig();
}

void NodeTree::setCacheEvictionLimit(uint64_t limit) {
  evictionLimit_ = limit;
  syncCacheEvictionConfig();
}

uint64_t NodeTree::evictIfEnabled(uint64_t count) {
  return evictionEnabled_ && nodeCache_ ? nodeCache_->evict(count) : 0;
}

void NodeTree::syncCacheEvictionConfig() {
  if (!nodeCache_) return;
  if (evictionEnabled_) {
    NodeTree* tree = this;
    nodeCache_->setLoader([tree](const entity::NodeIdPtr& id) -> NodePtr {
      if (tree->tombstoned_ && tree->tombstoned_(id)) return nullptr;
      return tree->rebuildFromDataCache(id);
    });
    nodeCache_->setEvictionFilter([tree](const entity::NodeIdPtr& id) {
      if (tree->tombstoned_ && tree->tombstoned_(id)) return false;
      if (!id || isInstanceChildId(id) || !tree->dataCache_) return false;
      return tree->dataCache_->contains(id);
    });
    nodeCache_->setCapacity(evictionLimit_);
  } else {
    nodeCache_->setLoader(nullptr);
    nodeCache_->setEvictionFilter(nullptr);
    nodeCache_->setCapacity(0);
  }
}

void NodeTree::attach(NodePtr document, std::shared_ptr<TreeTopology> topology,
                      std::shared_ptr<NodeCache> nodeCache) {
  document_ = std::move(document);
  topology_ = std::move(topology);
  nodeCache_ = std::move(nodeCache);
  if (topology_) topology_->setDelegate(this);
  if (nodeCache_) nodeCache_->owner().bind(owner_.owner());
  syncCacheEvictionConfig();
}

void NodeTree::clear() {
  document_.reset();
  if (dataCache_) dataCache_->clear();
}

entity::Decimal NodeTree::positionOf(const entity::NodeIdPtr& id) {
  if (!id) return entity::Decimal();
  if (NodePtr node = getNodeImpl(id)) return positionKeyOf(*node);
  if (!isInstanceChildId(id) && dataCache_) {
    if (auto record = dataCache_->get(id)) {
      NodePosition position;
      if (readNodePosition(*record, position)) return position.key;
    }
  }
  return entity::Decimal();
}

bool NodeTree::exists(const entity::NodeIdPtr& id) {
  return getNodeImpl(id) != nullptr;
}

bool NodeTree::isAttached(const entity::NodeIdPtr& id) {
  if (!id) return false;
  if (!isInstanceChildId(id) && dataCache_) {
    auto record = dataCache_->get(id);
    if (record && record->has(kParentIndexField, true)) return true;
  }
  NodePtr node = getNodeImpl(id);
  return node && positionParentId(*node) != nullptr;
}

std::optional<entity::Decimal> NodeTree::placedKey(const entity::NodeIdPtr& id) {
  NodePtr node = getNodeImpl(id);
  if (!node) return std::nullopt;
  auto view = node->property();
  if (!view || !view->has(kParentIndexField, true)) return std::nullopt;
  return positionKeyOf(*node);
}

bool NodeTree::hasPosition(const entity::NodeIdPtr& id) {
  if (NodePtr node = getNodeImpl(id)) {
    auto view = node->property();
    return view && view->has(kParentIndexField, true);
  }
  auto record = dataCache_ ? dataCache_->get(id) : nullptr;
  return record && record->has(kParentIndexField, true);
}

bool is_internal_only_page(const NodePtr& node) {
  return node && nodeTypeOf(node) == kPageNodeType && nodeFlag(*node, kInternalOnlyField);
}

}  // namespace dataproc
