#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "entity/src/nodes/base_node.h"
#include "schema_gen/schema.h"

namespace entity {

// The arc of a full ellipse: start 0, end 2π, no hole.
inline constexpr float kEllipseFullTurn = 6.2831855f;

// Field 38 (arcData) of the node through the published pools; null when absent or without pools.
std::shared_ptr<const Schema::ArcData> get_arc_data(const BaseNodeMixin& node);

// The ellipse node's own code: the prototype of new ellipses and the two readers of its arc, which
// fall back to the full ellipse and log the fallback (the first ten events of the process, then one
// in a thousand).
struct EllipseArcs {
  // Shape, constraint and corner defaults, one light grey solid fill, type 9 and the full arc.
  static std::shared_ptr<SharedProperty> makeDefaultProperties();
  // A copy of the node's arc data, or the full arc with all three numbers present.
  static Schema::ArcData arcData(const BaseNodeMixin& node);
  // Start angle, end angle and inner radius; each absent number taken from the full arc.
  static std::array<float, 3> arcValues(const BaseNodeMixin& node);
  // Fallback events counted so far in the process.
  static uint32_t fallbackEvents();
};

}  // namespace entity
