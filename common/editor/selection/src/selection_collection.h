#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "entity/src/nodes/base_node.h"
#include "entity/src/utils/node_id.h"

namespace selection {

// The selection of one page (or node): its selected nodes in selection order.
class SelectionAccessor {
 public:
  using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

  SelectionAccessor() = default;
  explicit SelectionAccessor(std::vector<NodePtr> nodes) : nodes_(std::move(nodes)) {}

  std::vector<NodePtr> nodes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nodes_;
  }
  void setNodes(std::vector<NodePtr> nodes) {
    std::lock_guard<std::mutex> lock(mutex_);
    nodes_ = std::move(nodes);
  }

 private:
  mutable std::mutex mutex_;
  std::vector<NodePtr> nodes_;
};

// The selections of the document, one accessor per page, keyed by the page's id.
class SelectionCollection {
 public:
  using NodePtr = std::shared_ptr<entity::BaseNodeMixin>;

  // The accessor held for the node; empty when there is none.
  std::shared_ptr<SelectionAccessor> nodeAccessorFor(const NodePtr& node) const;
  // Replaces the accessor of the node (an empty accessor removes the entry).
  void setAccessor(const NodePtr& node, std::shared_ptr<SelectionAccessor> accessor);
  // The node's accessor, made when it has none.
  std::shared_ptr<SelectionAccessor> accessorFor(const NodePtr& node);

 private:
  mutable std::mutex mutex_;
  entity::NodeIdMap<std::shared_ptr<SelectionAccessor>> accessors_;
};

}  // namespace selection
