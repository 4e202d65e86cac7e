#pragma once

#include <memory>

#include "dataproc/src/tree/patch.h"
#include "dataproc/src/tree/tree.h"
#include "dataproc/src/tree/tree_observer.h"

namespace dataproc {

class ShadowTree;

// Writes a transaction into the committed tree's stores: node cache, data cache and structure.
class TreeSink {
 public:
  using NodeMap = entity::NodeIdMap<NodePtr>;

  explicit TreeSink(NodeTree* tree) : tree_(tree) {}
  virtual ~TreeSink() = default;

  // Under the tree's write lock: registered nodes, deltas, removals, moves and child lists.
  virtual void absorbShadowTree(ShadowTree& shadow);
  // Drops removed nodes' data, then tells the observers inside a cache-mutation guard.
  virtual void onNotify(const NodeMap& inserted, const entity::NodeIdMap<NodeChangeDetail>& updated,
                        const NodeMap& removed, const NodeMap& changedParents, PatchType type,
                        const std::vector<TreeObserverPtr>& observers);
  virtual void setParent(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent);
  virtual void setChildren(const entity::NodeIdPtr& parent, const entity::NodeIdSet& children);
  virtual void detachNode(const NodePtr& node);
  virtual entity::NodeIdPtr getParent(const entity::NodeIdPtr& id);
  virtual void cacheNode(const NodePtr& node);
  virtual void uncacheNode(const entity::NodeIdPtr& id);
  virtual void putData(const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& property);
  virtual void recordNodeDelta(const NodePtr& node, ShadowTree* shadow);

 private:
  NodeTree* tree_;
};

// The committed tree's name for its sink.
using TreeApplier = TreeSink;

}  // namespace dataproc
