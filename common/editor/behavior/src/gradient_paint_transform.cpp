#include "behavior/src/gradient_paint_transform.h"

#include <cmath>

namespace behavior {

vexa::Matrix gradient_paint_transform(float width, float height, const vexa::Matrix& gradient,
                                      int32_t paintType) {
  if (!std::isfinite(width) || !std::isfinite(height)) return vexa::Matrix::I();
  for (int i = 0; i < 6; ++i) {
    if (!std::isfinite(gradient.get(i))) return vexa::Matrix::I();
  }
  // A degenerate side (a horizontal or vertical line) keeps the unit length along it.
  const float w = std::abs(width) > 0 ? width : 1.0f;
  const float h = std::abs(height) > 0 ? height : 1.0f;
  vexa::Matrix out = vexa::Matrix::MakeScale(1.0f / w, 1.0f / h);
  out.preConcat(gradient);
  if (paintType == 2) out.preScale(2, 2);  // radius 0.5 of the paint's unit circle is radius 1 here
  return out;
}

}  // namespace behavior
