#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "dataproc/src/tree/tree.h"
#include "entity/src/utils/node_id.h"

namespace instance {
class InstanceRelation;
}  // namespace instance

namespace dataproc {

class StyleConsumerIndex;
class VariableConsumerIndex;

// One kind of dependency between nodes that decides which nodes page in and out together. The
// hooks all do nothing here; each delegate overrides the ones its dependency needs.
class PagingDelegate {
 public:
  virtual ~PagingDelegate() = default;

  // Adds nodes that stay loaded whatever page is unloaded; nodes added to the layout set later
  // get the layout closure.
  virtual void collectResidentNodes(const std::shared_ptr<NodeTree>& tree, entity::NodeIdSet& direct,
                                    entity::NodeIdSet& layout);
  // Adds the nodes that the members of the set need.
  virtual void collectDependencies(const std::shared_ptr<NodeTree>& tree, entity::NodeIdSet& ids);
  // Adds nodes that belong to the page beyond its own subtree.
  virtual void collectPageNodes(const std::shared_ptr<NodeTree>& tree,
                                const std::shared_ptr<const entity::NodeId>& page, entity::NodeIdSet& ids);
  // Adds the nodes that layout ties to the members of the set.
  virtual void collectLayoutClosure(const std::shared_ptr<NodeTree>& tree, entity::NodeIdSet& ids);

  // Adds the ids of the node's ancestors below its page (the page itself is not added).
  static void collectAncestorsToPage(const std::shared_ptr<NodeTree>& tree, const NodePtr& node,
                                     entity::NodeIdSet& ids);
  // Adds the node's id and the ids of its subtree, breadth first; an instance's children are not
  // entered, and a child whose id is already in the set is not visited.
  static void collectSubtreeIds(const std::shared_ptr<NodeTree>& tree, const NodePtr& node,
                                entity::NodeIdSet& ids);
  // Whether an ancestor is a component, a component set or an internal-only page.
  static bool isInsideSkeleton(const std::shared_ptr<NodeTree>& tree, const NodePtr& node);
};

// Components and the instances that show them, over the instance relation store.
class ComponentPagingDelegate : public PagingDelegate {
 public:
  explicit ComponentPagingDelegate(std::shared_ptr<instance::InstanceRelation> relations)
      : relations_(std::move(relations)) {}
  const std::shared_ptr<instance::InstanceRelation>& relations() const { return relations_; }

 private:
  std::shared_ptr<instance::InstanceRelation> relations_;
};

// The components that instances in a set depend on.
class InstanceDependencyPagingDelegate : public PagingDelegate {};

// Shared styles and their consumers, over the style consumer index.
class SharedStylePagingDelegate : public PagingDelegate {
 public:
  explicit SharedStylePagingDelegate(std::shared_ptr<StyleConsumerIndex> index) : index_(std::move(index)) {}
  const std::shared_ptr<StyleConsumerIndex>& index() const { return index_; }

 private:
  std::shared_ptr<StyleConsumerIndex> index_;
};

// Variables and their consumers, over the variable consumer index.
class VariablePagingDelegate : public PagingDelegate {
 public:
  explicit VariablePagingDelegate(std::shared_ptr<VariableConsumerIndex> index) : index_(std::move(index)) {}
  const std::shared_ptr<VariableConsumerIndex>& index() const { return index_; }

 private:
  std::shared_ptr<VariableConsumerIndex> index_;
};

// The containers whose layout needs all their children.
class LayoutPagingDelegate : public PagingDelegate {};

// What the variable support lends to paging: its consumer index, when it keeps one.
class VariableConsumerSource {
 public:
  virtual ~VariableConsumerSource() = default;
  virtual std::shared_ptr<VariableConsumerIndex> consumerIndex() const = 0;
};

// The delegates of a document in calling order, over the document tree.
class CompositePagingDelegate {
 public:
  CompositePagingDelegate(std::shared_ptr<NodeTree> tree,
                          std::vector<std::shared_ptr<PagingDelegate>> delegates)
      : tree_(std::move(tree)), delegates_(std::move(delegates)) {}
  virtual ~CompositePagingDelegate() = default;

  const std::shared_ptr<NodeTree>& tree() const { return tree_; }
  const std::vector<std::shared_ptr<PagingDelegate>>& delegates() const { return delegates_; }

 private:
  std::shared_ptr<NodeTree> tree_;
  std::vector<std::shared_ptr<PagingDelegate>> delegates_;
};

}  // namespace dataproc
