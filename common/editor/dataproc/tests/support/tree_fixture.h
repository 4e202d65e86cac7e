#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dataproc/src/tree/hierarchy_index.h"
#include "dataproc/src/tree/node_cache.h"
#include "dataproc/src/tree/node_position.h"
#include "dataproc/src/tree/tree.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/utils/node_id.h"
#include "entity/src/utils/property.h"
#include "schema/src/node_value_pools.h"

namespace dataproc::testing {

constexpr uint32_t kSession = 7;

// The process-wide pools, with the node codec storing values through them (a test before may have
// pointed the codec at pools of its own or at none).
inline std::shared_ptr<entity::EntityPools> enginePools() {
  auto pools = entity::obtainGlobalEntityPools();
  if (Schema::nodeValuePools() != pools.get()) entity::publishEntityPools(pools);
  return pools;
}

inline entity::NodeIdPtr plainId(uint32_t local) {
  return entity::makeNodeIdHandle(
      entity::NodeIdRegistry::instance().intern(entity::makeGuid(kSession, local), nullptr));
}

// A property set with the node's guid, type, optional parent index and name.
inline std::shared_ptr<entity::SharedProperty> nodeProperty(uint32_t local, uint32_t type, uint32_t parent,
                                                            const std::string& position,
                                                            const std::string& name = std::string()) {
  enginePools();
  auto property = std::make_shared<entity::SharedProperty>();
  property->setGuid(plainId(local));
  property->set(4, type);
  if (parent != 0) setParentIndex(*property, entity::makeGuid(kSession, parent), position);
  if (!name.empty()) entity::set_node_name(*property, name);
  return property;
}

inline NodePtr makeNode(const std::shared_ptr<entity::SharedProperty>& property) {
  return std::make_shared<entity::BaseNodeMixin>(property);
}

// Gives a node a translation to (x, y) and a size of w x h, stored through the process-wide pools.
inline void placeBox(const NodePtr& node, float x, float y, float w, float h) {
  auto pools = entity::obtainGlobalEntityPools();
  auto m = std::make_shared<Schema::Matrix>();
  m->set_m00(1);
  m->set_m11(1);
  m->set_m02(x);
  m->set_m12(y);
  node->ownProperty()->set(12, pools->intern<Schema::Matrix>(12, m));
  auto size = std::make_shared<Schema::Vector>();
  size->set_x(w);
  size->set_y(h);
  node->ownProperty()->set(11, pools->intern<Schema::Vector>(11, size));
}

// A committed tree over a fresh structure and node cache. Nodes are added parent first.
struct TreeFixture {
  std::shared_ptr<NodeTree> tree = NodeTree::create();
  std::shared_ptr<HierarchyIndex> index = std::make_shared<HierarchyIndex>();
  std::shared_ptr<NodeCache> cache = std::make_shared<NodeCache>();

  TreeFixture() {
    tree->setNodeFactory(makeNode);
    tree->attach(nullptr, index, cache);
  }

  NodePtr add(uint32_t local, uint32_t type, uint32_t parent = 0, const std::string& position = "O",
              const std::string& name = std::string()) {
    auto property = nodeProperty(local, type, parent, position, name);
    NodePtr node = makeNode(property);
    cache->save(node);
    tree->dataCache()->put(node->nodeId(), property);
    index->attach(node);
    if (type == 1) tree->attach(node, index, cache);
    return node;
  }
};

}  // namespace dataproc::testing
