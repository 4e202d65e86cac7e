#include "dataproc/src/tree/tree_sink.h"

#include "dataproc/src/tree/shadow_tree.h"
#include "dataproc/src/tree/thread_contract.h"
#include "dataproc/src/tree/tree_rw_lock.h"

namespace dataproc {

void TreeSink::absorbShadowTree(ShadowTree& shadow) {
  if (!tree_ || !shadow.hasRecords()) return;
  auto data = tree_->dataCache();
  auto cache = tree_->nodeCache();
  auto index = tree_->topology();
  // Registered (inserted or replaced) nodes.
  for (const auto& [id, node] : shadow.shadowNodes()) {
    if (!node || shadow.tombstones().count(id)) continue;
    NodePtr replacement = shadow.replacementNode(id);
    if (!replacement) continue;
    if (cache) {
      if (cache->get(id) == replacement) continue;
      cache->save(replacement);
    }
    if (data) data->put(id, replacement->ownProperty());
  }
  // Field deltas.
  for (const auto& [id, delta] : shadow.deltas()) {
    if (!id || !delta || delta->keys(false).empty() || shadow.tombstones().count(id)) continue;
    if (!shadow.shadowNodes().count(id) || !data) continue;
    if (!data->contains(id)) {
      NodePtr holder = shadow.replacementNode(id);
      if (!holder) holder = shadow.shadowNodes().at(id);
      data->put(id, holder->ownProperty());
    }
    data->commit(id, delta);
  }
  // Removals.
  for (const entity::NodeIdPtr& id : shadow.tombstones()) {
    if (index) {
      entity::NodeIdPtr parent = index->getParent(id);
      if (parent) {
        index->detach(id, parent);
      } else {
        index->setParent(id, nullptr);
      }
    }
    if (cache) cache->erase(id);
  }
  // Moves, then the child lists of every parent that changed.
  entity::NodeIdSet refresh;
  if (index) {
    for (const auto& [child, parent] : shadow.parentTable()) {
      if (entity::NodeIdPtr old = index->getParent(child)) refresh.insert(old);
      index->setParent(child, parent);
    }
  }
  refresh.insert(shadow.dirtyParents().begin(), shadow.dirtyParents().end());
  if (!index) return;
  for (const entity::NodeIdPtr& parent : refresh) {
    if (shadow.tombstones().count(parent)) continue;
    const std::vector<entity::NodeIdPtr>& ids = shadow.childIdsOf(parent);
    index->setOrderedChildren(parent, ids);
  }
}

void TreeSink::onNotify(const NodeMap& inserted, const entity::NodeIdMap<NodeChangeDetail>& updated,
                        const NodeMap& removed, const NodeMap& changedParents, PatchType type,
                        const std::vector<TreeObserverPtr>& observers) {
  if (tree_ && !removed.empty()) {
    // Readers on other threads may hold the tree while blocking is on: the data cache changes
    // under the write lock like every other store.
    TreeWriteLock lock;
    for (const auto& [id, node] : removed) {
      if (id && tree_->dataCache()) tree_->dataCache()->remove(id);
    }
  }
  CacheMutationGuard guard;
  for (const TreeObserverPtr& observer : observers) {
    if (!inserted.empty()) observer->onInsert(inserted);
    if (!updated.empty()) observer->onUpdate(type, updated);
    if (!removed.empty()) observer->onRemove(removed);
    if (!changedParents.empty()) observer->onChildrenChanged(changedParents);
  }
}

void TreeSink::setParent(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent) {
  if (tree_ && tree_->topology()) tree_->topology()->setParent(id, parent);
}

void TreeSink::setChildren(const entity::NodeIdPtr& parent, const entity::NodeIdSet& children) {
  if (tree_ && tree_->topology()) tree_->topology()->setChildren(parent, children);
}

void TreeSink::detachNode(const NodePtr& node) {
  if (node && tree_ && tree_->topology()) tree_->topology()->detachNode(node);
}

entity::NodeIdPtr TreeSink::getParent(const entity::NodeIdPtr& id) {
  return tree_ && tree_->topology() ? tree_->topology()->getParent(id) : nullptr;
}

void TreeSink::cacheNode(const NodePtr& node) {
  if (node && tree_ && tree_->nodeCache()) tree_->nodeCache()->save(node);
}

void TreeSink::uncacheNode(const entity::NodeIdPtr& id) {
  if (id && tree_ && tree_->nodeCache()) tree_->nodeCache()->erase(id);
}

void TreeSink::putData(const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& property) {
  if (id && tree_ && tree_->dataCache()) tree_->dataCache()->put(id, property);
}

void TreeSink::recordNodeDelta(const NodePtr& node, ShadowTree* shadow) {
  if (!node || !shadow || !tree_) return;
  const entity::NodeIdPtr& id = node->nodeId();
  auto delta = shadow->getDelta(id);
  if (!delta || delta->keys(false).empty() || isInstanceChildId(id)) return;
  auto data = tree_->dataCache();
  if (!data) return;
  if (!data->contains(id)) data->put(id, node->ownProperty());
  data->commit(id, delta);
}

}  // namespace dataproc
