#include "layout/src/widen_line.h"

namespace geometry {

WideLine widenLine(const vexa::Point& start, const vexa::Point& end) {
  return {{start.x, start.y}, {end.x, end.y}};
}

}  // namespace geometry
