#pragma once

// Stands in for the schema tools' in-memory pools when the kiwi-schema cross-check tool is built
// against the entity registry: constructing it publishes a fresh registry, so every node change
// the tool decodes and encodes goes through the real pools.

#include <memory>

#include "entity/src/pools/entity_pools.h"

namespace Schema {

class MemoryPools {
 public:
  MemoryPools() : pools_(std::make_shared<entity::EntityPools>()) { entity::publishEntityPools(pools_); }
  ~MemoryPools() { entity::publishEntityPools(nullptr); }
  MemoryPools(const MemoryPools&) = delete;
  MemoryPools& operator=(const MemoryPools&) = delete;

 private:
  std::shared_ptr<entity::EntityPools> pools_;
};

}  // namespace Schema
