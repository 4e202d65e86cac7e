#include "dataproc/src/tree/document_walk.h"

#include "dataproc/src/tree/tree.h"

namespace dataproc {

void for_each_document_node(const ITree& tree, const DocumentNodeVisitor& visitor) {
  entity::NodeIdSet seen;
  if (visitor.onTreeNode) {
    tree.forEachNode([&](const NodePtr& node) {
      if (!node || !node->ownProperty()) return;
      const entity::NodeIdPtr& id = node->nodeId();
      if (!id) return;
      seen.insert(id);
      visitor.onTreeNode(node);
    });
  }
  if (visitor.onDataCacheEntry) {
    if (auto cache = tree.dataCache()) {
      cache->forEach(
          [&](const entity::NodeIdPtr& id, const std::shared_ptr<entity::SharedProperty>& property) {
            if (!id || !property || isInstanceChildId(id) || seen.count(id)) return;
            visitor.onDataCacheEntry(id, property);
          });
    }
  }
  if (visitor.onNodeCacheNode) {
    if (auto cache = tree.nodeCache()) {
      cache->forEachNestedNode([&](const NodePtr& node) {
        if (node && node->ownProperty()) {
          const entity::NodeIdPtr& id = node->nodeId();
          if (id && seen.count(id)) return;
        }
        visitor.onNodeCacheNode(node);
      });
    }
  }
}

}  // namespace dataproc
