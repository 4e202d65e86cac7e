#include "vexa/src/core/rect.h"

#include "vexa/src/core/matrix_kernels.h"

namespace vexa {

bool Rect::setBounds(const Point points[], int count) {
  if (count <= 0 || points == nullptr) {
    setEmpty();
    return false;
  }
  return kernels::PointBounds(points, count, this);
}

}  // namespace vexa
