#pragma once

#include <cstdint>

#include "vexa/src/core/matrix.h"

namespace vexa {

// EXIF orientation codes: how the stored pixels map onto the upright image.
enum class Orientation : int32_t {
  TopLeft = 1,  // as stored
  TopRight = 2,
  BottomRight = 3,
  BottomLeft = 4,
  LeftTop = 5,
  RightTop = 6,
  RightBottom = 7,
  LeftBottom = 8,
};

// The matrix that turns a width x height image stored in `orientation` into upright pixels; the
// identity for TopLeft and for values outside 1..8.
Matrix OrientationToMatrix(Orientation orientation, int width, int height);
// Orientations 5 to 8 swap width and height.
bool OrientationSwapsWidthHeight(Orientation orientation);

}  // namespace vexa
