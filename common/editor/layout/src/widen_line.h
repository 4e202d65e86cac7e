#pragma once

#include "vexa/src/core/point.h"

namespace geometry {

struct WidePoint {
  double x = 0;
  double y = 0;
};

struct WideLine {
  WidePoint start;
  WidePoint end;
};

// The line's end points in double precision, for intersection code that works in doubles.
WideLine widenLine(const vexa::Point& start, const vexa::Point& end);

}  // namespace geometry
