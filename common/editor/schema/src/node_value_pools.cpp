#include "schema/src/node_value_pools.h"

#include <atomic>

namespace Schema {

namespace {
std::atomic<NodeValuePools*> gPools{nullptr};
std::atomic<uint32_t> gGeneration{0};
}  // namespace

NodeValuePools* nodeValuePools() {
  return gPools.load(std::memory_order_acquire);
}

void setNodeValuePools(NodeValuePools* pools) {
  gPools.store(pools, std::memory_order_release);
  gGeneration.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t nodeValuePoolsGeneration() {
  return gGeneration.load(std::memory_order_acquire);
}

}  // namespace Schema
