#pragma once

#include <cmath>
#include <numbers>

#include "vexa/src/core/path.h"

namespace vexa {

// A five-pointed star drawn in one contour: its centre is covered twice, so the two fill rules
// differ there.
inline Path StarPath(float cx, float cy, float r) {
  Path path;
  for (int i = 0; i < 5; ++i) {
    const double angle = -std::numbers::pi / 2 + i * 4 * std::numbers::pi / 5;
    const float x = cx + r * static_cast<float>(std::cos(angle));
    const float y = cy + r * static_cast<float>(std::sin(angle));
    i == 0 ? path.moveTo(x, y) : path.lineTo(x, y);
  }
  path.close();
  return path;
}

}  // namespace vexa
