#pragma once

#include <functional>
#include <memory>

#include "entity/src/nodes/base_node.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"

namespace dataproc {

class ITree;

// One callback per source; an empty callback skips its source.
struct DocumentNodeVisitor {
  std::function<void(const std::shared_ptr<entity::BaseNodeMixin>&)> onTreeNode;
  std::function<void(const entity::NodeIdPtr&, const std::shared_ptr<entity::SharedProperty>&)>
      onDataCacheEntry;
  std::function<void(const std::shared_ptr<entity::BaseNodeMixin>&)> onNodeCacheNode;
};

// Visits the tree's own nodes, then the data cache's top-level entries not seen among them, then
// the node cache's nested nodes not seen among them.
void for_each_document_node(const ITree& tree, const DocumentNodeVisitor& visitor);

}  // namespace dataproc
