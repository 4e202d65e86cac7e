#pragma once

#include "vexa/src/core/point.h"

namespace vector {

// One segment of a vector network in absolute coordinates (the network's own space).
struct SegmentGeometry {
  vexa::Point start;
  vexa::Point end;
  vexa::Point control1;  // start plus the tangent at the start
  vexa::Point control2;  // end plus the tangent at the end
  // False when all four tangent components lie within 2^-23 of zero.
  bool isCurve = false;

  friend bool operator==(const SegmentGeometry&, const SegmentGeometry&) = default;
};

}  // namespace vector
