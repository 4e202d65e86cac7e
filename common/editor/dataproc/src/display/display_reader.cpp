#include "dataproc/src/display/display_reader.h"

#include <algorithm>

#include "absl/log/log.h"
#include "dataproc/src/display/display_layers.h"
#include "dataproc/src/display/display_write_lock.h"
#include "dataproc/src/tree/editor.h"
#include "entity/src/nodes/instance_node.h"

namespace dataproc {
namespace {

constexpr uint32_t kTypeField = 4;
constexpr Schema::NodeType kInstanceType = Schema::NodeType(16);

// A node of the tree node's type whose view is the layer chain and whose layout view is the tree
// node's; its own property holds only the id and the type.
NodePtr makeDisplayNode(Schema::NodeType type, const entity::NodeIdPtr& id, entity::PropertyReaderPtr chain,
                        entity::PropertyReaderPtr layoutView) {
  auto property = std::make_shared<entity::SharedProperty>();
  property->setGuid(id);
  property->set(kTypeField, uint32_t(type));
  NodePtr node = entity::make_node_without_proto(property);
  if (!node) return nullptr;
  node->setPropertyViewCache(std::move(chain));
  node->setLayoutViewCache(std::move(layoutView));
  return node;
}

// Hands each ancestor the tree offers to the caller's visitor as it is displayed.
struct ResolveVisitor {
  const DisplayReader* reader = nullptr;
  const DisplayReader::Visitor* visitor = nullptr;

  bool operator()(const NodePtr& node) const {
    if (!reader || !visitor) return true;
    NodePtr shown = reader->resolve(node);
    return shown ? (*visitor)(shown) : true;
  }
};

}  // namespace

std::shared_ptr<DisplayReader> DisplayReader::create(std::shared_ptr<ITree> tree) {
  return std::shared_ptr<DisplayReader>(new DisplayReader(std::move(tree)));
}

void DisplayReader::addProvider(const DisplayProviderPtr& provider, int32_t priority) {
  DisplayWriteLock lock;
  for (const ProviderEntry& entry : providers_) {
    if (entry.provider == provider) return;
  }
  providers_.push_back({provider, priority});
  std::stable_sort(providers_.begin(), providers_.end(),
                   [](const ProviderEntry& a, const ProviderEntry& b) { return a.priority < b.priority; });
}

std::shared_ptr<DisplayReaderObserver> DisplayReader::treeObserver() {
  if (!treeObserver_) treeObserver_ = std::make_shared<DisplayReaderObserver>(weak_from_this());
  return treeObserver_;
}

void DisplayReader::addObserver(const std::shared_ptr<DisplayChangeObserver>& observer) {
  if (observer) observers_.push_back(observer);
}

void DisplayReader::removeObserver(const DisplayChangeObserver* observer) {
  std::vector<std::weak_ptr<DisplayChangeObserver>> kept;
  for (const auto& weak : observers_) {
    auto live = weak.lock();
    if (live && live.get() != observer) kept.push_back(weak);
  }
  observers_ = std::move(kept);
}

const entity::NodeIdPtr* DisplayReader::idOf(const NodePtr& node) const {
  if (!node || !node->committedProperty()) return nullptr;
  const entity::NodeIdPtr& id = node->nodeId();
  return id ? &id : nullptr;
}

NodePtr DisplayReader::getNode(const entity::NodeIdPtr& id) const {
  if (!id) return nullptr;
  auto it = overlay_.find(id);
  if (it != overlay_.end()) return it->second;
  return tree_ ? tree_->getNodeImpl(id) : nullptr;
}

NodePtr DisplayReader::resolve(const NodePtr& node) const {
  const entity::NodeIdPtr* id = idOf(node);
  if (!id) return node;
  auto it = overlay_.find(*id);
  return it != overlay_.end() ? it->second : node;
}

NodePtr DisplayReader::getParent(const NodePtr& node) const {
  const entity::NodeIdPtr* id = idOf(node);
  if (!id || !tree_) return nullptr;
  NodePtr parent = tree_->parentNodeOf(*id);
  return parent ? resolve(parent) : nullptr;
}

NodeList DisplayReader::resolveChildren(const NodePtr& node) const {
  NodeList out;
  const entity::NodeIdPtr* id = idOf(node);
  if (!id || !tree_) return out;
  ChildList children = tree_->childrenOf(*id);
  out.reserve(children.size());
  for (uint64_t i = 0; i < children.size(); ++i) {
    if (NodePtr child = children.at(i)) out.push_back(resolve(child));
  }
  return out;
}

bool DisplayReader::walkAncestors(const NodePtr& node, const Visitor& visitor, bool includeSelf) const {
  const entity::NodeIdPtr* id = idOf(node);
  if (!id || !visitor || !tree_) return true;
  NodePtr treeNode = tree_->getNodeImpl(*id);
  if (!treeNode) {
    if (includeSelf) visitor(node);
    return true;
  }
  ResolveVisitor resolver{this, &visitor};
  return tree_->walkAncestors(treeNode, resolver, includeSelf);
}

bool DisplayReader::hasOverride(const entity::NodeIdPtr& id) const {
  return id && overlay_.contains(id);
}

bool DisplayReader::providerHasNode(const DisplayProvider* provider, const entity::NodeIdPtr& id) const {
  if (!id) return false;
  auto it = providerNodes_.find(provider);
  return it != providerNodes_.end() && it->second.contains(id);
}

void DisplayReader::rebuildNode(const entity::NodeIdPtr& id) {
  overlay_.erase(id);
  if (!tree_ || !id) return;
  NodePtr treeNode = tree_->getNodeImpl(id);
  if (!treeNode) return;
  entity::PropertyReaderPtr chain = std::make_shared<DisplayTreeLayer>(tree_, id);
  bool answered = false;
  for (const ProviderEntry& entry : providers_) {
    if (!entry.provider) continue;
    if (entity::PropertyReaderPtr data = entry.provider->getOverlay(id)) {
      chain = std::make_shared<DisplayOverlayLayer>(std::move(data), std::move(chain));
      answered = true;
    }
  }
  if (!answered) return;
  Schema::NodeType type = treeNode->nodeType();
  NodePtr shown = makeDisplayNode(type, id, std::move(chain), treeNode->layoutView());
  if (!shown) {
    LOG(WARNING) << "display reader failed to build node " << idText(id);
    return;
  }
  shown->setOwner(treeNode->ownerRef());
  // The inherit links name nodes of the tree; they resolve through the tree node's owner.
  entity::SavedNodeLinks links;
  links.inheritFrom = treeNode->inheritFrom();
  links.positionInheritFrom = treeNode->positionInheritFrom();
  shown->restoreLinks(links, treeNode->owner());
  auto treeInstance = std::dynamic_pointer_cast<entity::InstanceNode>(treeNode);
  auto shownInstance = std::dynamic_pointer_cast<entity::InstanceNode>(shown);
  if (type == kInstanceType && !id->parent() && treeInstance && shownInstance) {
    shownInstance->state().setReaders(treeInstance->state().readerNoRefresh(),
                                      treeInstance->state().secondaryReaderNoRefresh());
    shownInstance->state().subNodeStore = treeInstance->state().subNodeStore;
    shownInstance->state().setResolvedIndex(treeInstance->state().resolvedIndex());
  } else {
    shown->setOverrideKeeper(treeNode->overrideKeeper());
    if (auto derived = treeNode->derivedProperty()) shown->setDerivedProperty(derived);
  }
  shown->setScaleFactor(treeNode->scaleFactorPtr());
  shown->setSecondScaleFactor(treeNode->secondScaleFactorPtr());
  overlay_[id] = std::move(shown);
}

void DisplayReader::trackProviderNode(const DisplayProvider* provider, const entity::NodeIdPtr& id) {
  if (!id) return;
  entity::NodeIdSet& ids = providerNodes_[provider];
  if (provider && provider->getOverlay(id)) {
    ids.insert(id);
  } else {
    ids.erase(id);
  }
}

void DisplayReader::mergeChange(const DisplayChange& change) {
  for (const entity::NodeIdPtr& id : change.rebuiltNodes) pending_.rebuiltNodes.insert(id);
  for (const auto& [id, fields] : change.changedFields) pending_.changedFields[id] |= fields;
}

void DisplayReader::onProviderChanged(const DisplayProvider* provider, const DisplayChange& change) {
  {
    DisplayWriteLock lock;
    for (const entity::NodeIdPtr& id : change.rebuiltNodes) {
      rebuildNode(id);
      trackProviderNode(provider, id);
    }
    for (const auto& [id, fields] : change.changedFields) trackProviderNode(provider, id);
    mergeChange(change);
  }
  flush();
}

void DisplayReader::dropNode(const entity::NodeIdPtr& id) {
  if (!id) return;
  DisplayWriteLock lock;
  bool had = overlay_.erase(id) > 0;
  for (auto& [provider, ids] : providerNodes_) ids.erase(id);
  if (had) pending_.rebuiltNodes.insert(id);
}

void DisplayReader::refreshNode(const entity::NodeIdPtr& id) {
  if (!id) return;
  DisplayWriteLock lock;
  bool had = overlay_.contains(id);
  rebuildNode(id);
  if (had || overlay_.contains(id)) pending_.rebuiltNodes.insert(id);
}

void DisplayReader::flush() {
  if (batchDepth_ != 0 || pending_.empty()) return;
  if (deferFlush_) {
    NodeTreeEditor* editor = tree_ ? tree_->editor() : nullptr;
    if (editor && editor->hasChanges()) return;
    deferFlush_ = false;
  }
  DisplayChange change = std::move(pending_);
  pending_ = DisplayChange();
  std::vector<std::weak_ptr<DisplayChangeObserver>> receivers = observers_;
  for (const auto& weak : receivers) {
    if (auto observer = weak.lock()) observer->onDisplayChanged(change);
  }
}

std::vector<entity::NodeIdPtr> DisplayReader::overlayIds() const {
  std::vector<entity::NodeIdPtr> ids;
  ids.reserve(overlay_.size());
  for (const auto& [id, node] : overlay_) ids.push_back(id);
  return ids;
}

void DisplayReaderObserver::onTreeNotify(const TreePtr&, const PatchPtr&, DirtyCache&) {
  auto reader = reader_.lock();
  if (!reader) return;
  reader->deferFlush_ = false;
  reader->flush();
}

void DisplayReaderObserver::onDestroy() {
  auto reader = reader_.lock();
  if (!reader) return;
  for (const entity::NodeIdPtr& id : reader->overlayIds()) reader->dropNode(id);
  reader->flush();
}

void DisplayReaderObserver::onRemove(
    const entity::NodeIdMap<std::shared_ptr<entity::BaseNodeMixin>>& removed) {
  auto reader = reader_.lock();
  if (!reader) return;
  reader->deferFlush_ = true;
  for (const auto& [id, node] : removed) reader->dropNode(id);
  reader->flush();
}

void DisplayReaderObserver::onUpdate(PatchType, const entity::NodeIdMap<NodeChangeDetail>& updated) {
  auto reader = reader_.lock();
  if (!reader) return;
  reader->deferFlush_ = true;
  for (const auto& [id, detail] : updated) {
    if (detail.fields.test(kTypeField)) reader->refreshNode(id);
  }
  reader->flush();
}

DisplayBatch::DisplayBatch(std::shared_ptr<DisplayReader> reader) : reader_(std::move(reader)) {
  if (reader_) ++reader_->batchDepth_;
}

DisplayBatch::~DisplayBatch() {
  if (!reader_) return;
  --reader_->batchDepth_;
  reader_->flush();
}

}  // namespace dataproc
