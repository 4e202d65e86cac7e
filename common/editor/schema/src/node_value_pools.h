#pragma once

#include <any>
#include <cstdint>

namespace Schema {

// What a node change needs of the entity pools: turning a stored 32-bit pool id back into a value
// and interning a value into an id, per node field number. The entity layer installs its pools
// here; while none are installed every pooled field of every node change reads as absent.
class NodeValuePools {
 public:
  virtual ~NodeValuePools() = default;
  // Sets `out` to the field's value for the id; false when no handler serves the field.
  virtual bool restore(uint32_t field, uint32_t id, std::any& out) const = 0;
  // The id of the value (equal values get one id), or 0xFFFFFFFF when it cannot be interned.
  virtual uint32_t convert(uint32_t field, const std::any& value) = 0;
};

// The process-wide pools; null while none exist. Read without a lock: install them before node
// changes are used on other threads.
NodeValuePools* nodeValuePools();
// Installs new pools (or none) and raises the generation, which invalidates every cached value.
void setNodeValuePools(NodeValuePools* pools);
// Pool ids are meaningful only within one generation.
uint32_t nodeValuePoolsGeneration();

}  // namespace Schema
