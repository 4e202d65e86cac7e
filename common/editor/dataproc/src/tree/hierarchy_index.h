#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/position/decimal.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

using ChildIds = std::vector<entity::NodeIdPtr>;
using ChildIdsPtr = std::shared_ptr<ChildIds>;

// What the index asks of its tree about a node.
class HierarchyDelegate {
 public:
  virtual ~HierarchyDelegate() = default;
  virtual entity::Decimal positionKey(const entity::NodeIdPtr& id) = 0;
  virtual bool exists(const entity::NodeIdPtr& id) = 0;
  virtual bool hasPosition(const entity::NodeIdPtr& id) = 0;
  // The key of a node that exists and has a position, else nothing.
  virtual std::optional<entity::Decimal> placedKey(const entity::NodeIdPtr& id) {
    if (!exists(id) || !hasPosition(id)) return std::nullopt;
    return positionKey(id);
  }
};

class HierarchyIndex;

// Adds the held-back children of an id (a lazily expanded instance) before they are read.
class LazyExpandHook {
 public:
  virtual ~LazyExpandHook() = default;
  virtual bool needsExpansion(const entity::NodeIdPtr& id) = 0;
  virtual void expand(const entity::NodeIdPtr& id, HierarchyIndex& index) = 0;
};

// Loads a node that the tree does not hold yet into its node cache.
class NodeLoadHook {
 public:
  virtual ~NodeLoadHook() = default;
  virtual bool canLoad(const entity::NodeIdPtr& id) = 0;
  virtual void load(const entity::NodeIdPtr& id, HierarchyIndex& index) = 0;
};

// The tree's structure: per parent its child ids in position order, per child its parent.
// Child lists are copy-on-write, so a list handed out stays as it was.
class HierarchyIndex {
 public:
  using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

  // Queries.
  const ChildIds& childrenRef(const entity::NodeIdPtr& id);
  ChildIdsPtr childrenShared(const entity::NodeIdPtr& id);
  ChildIds childrenCopy(const entity::NodeIdPtr& id) const;
  // The children without giving the lazy-expand hook its turn.
  const ChildIds& peekChildren(const entity::NodeIdPtr& id) const;
  entity::NodeIdPtr getParent(const entity::NodeIdPtr& id) const;
  int64_t indexOfChild(const NodePtr& parent, const NodePtr& child);
  bool isInCycle(const entity::NodeIdPtr& id) const;

  // Mutations.
  void attach(const NodePtr& node);
  void reattach(const NodePtr& node);
  void detachNode(const NodePtr& node);
  void detach(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent);
  void removeFromParent(const entity::NodeIdPtr& id);
  void setParent(const entity::NodeIdPtr& id, const entity::NodeIdPtr& parent);
  void setChildren(const entity::NodeIdPtr& parent, const entity::NodeIdSet& children);
  // The same for children already listed in position order (they are sorted only if they are not).
  void setOrderedChildren(const entity::NodeIdPtr& parent, const ChildIds& children);
  ChildIds& mutableChildren(const entity::NodeIdPtr& id);
  // Appends each parent's children (all but `excluded`) sorted stably by position key.
  void build(const entity::NodeIdMap<NodePtr>& nodes, const NodePtr& excluded);
  void clear();
  void releaseMemory();

  void setDelegate(HierarchyDelegate* delegate) { delegate_ = delegate; }
  HierarchyDelegate* delegate() const { return delegate_; }
  void setLazyExpandHook(std::shared_ptr<LazyExpandHook> hook) { lazyExpandHook_ = std::move(hook); }
  void setLoadHook(std::shared_ptr<NodeLoadHook> hook) { loadHook_ = std::move(hook); }
  const std::shared_ptr<NodeLoadHook>& loadHook() const { return loadHook_; }

  size_t parentCount() const { return parents_.size(); }
  const entity::NodeIdMap<entity::NodeIdPtr>& parents() const { return parents_; }

 private:
  void expandIfNeeded(const entity::NodeIdPtr& id);
  // Inserts the id after every sibling whose key is not greater than `key`.
  void insertByKey(ChildIds& list, const entity::NodeIdPtr& id, const entity::Decimal& key);
  template <typename Iterator>
  void placeChildren(const entity::NodeIdPtr& parent, Iterator begin, Iterator end, size_t count);

  entity::NodeIdMap<ChildIdsPtr> children_;
  entity::NodeIdMap<entity::NodeIdPtr> parents_;
  HierarchyDelegate* delegate_ = nullptr;
  std::shared_ptr<LazyExpandHook> lazyExpandHook_;
  std::shared_ptr<NodeLoadHook> loadHook_;
};

// The committed tree's name for its structure.
using TreeTopology = HierarchyIndex;

}  // namespace dataproc
