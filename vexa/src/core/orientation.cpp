#include "vexa/src/core/orientation.h"

namespace vexa {

Matrix OrientationToMatrix(Orientation orientation, int width, int height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  switch (orientation) {
    case Orientation::TopRight:
      return Matrix::MakeAll(-1, 0, w, 0, 1, 0, 0, 0, 1);
    case Orientation::BottomRight:
      return Matrix::MakeAll(-1, 0, w, 0, -1, h, 0, 0, 1);
    case Orientation::BottomLeft:
      return Matrix::MakeAll(1, 0, 0, 0, -1, h, 0, 0, 1);
    case Orientation::LeftTop:
      return Matrix::MakeAll(0, 1, 0, 1, 0, 0, 0, 0, 1);
    case Orientation::RightTop:
      return Matrix::MakeAll(0, -1, h, 1, 0, 0, 0, 0, 1);
    case Orientation::RightBottom:
      return Matrix::MakeAll(0, -1, h, -1, 0, w, 0, 0, 1);
    case Orientation::LeftBottom:
      return Matrix::MakeAll(0, 1, 0, -1, 0, w, 0, 0, 1);
    default:
      return Matrix::I();
  }
}

bool OrientationSwapsWidthHeight(Orientation orientation) {
  return static_cast<int32_t>(orientation) > 4;
}

}  // namespace vexa
