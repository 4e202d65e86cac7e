#pragma once

#include <cstdint>

#include "vexa/src/core/matrix.h"

namespace behavior {

// The paint transform of a gradient on a shape: the map from the unit gradient (linear: start
// (0, 0) to end (1, 0); radial: centre (0, 0), radius 0.5) into the node's unit box (0 to 1 across
// its width and height). `gradient` maps the SVG-style unit gradient (linear: (0, 0) to (1, 0);
// radial: the unit circle) into the shape's box, whose size is width by height. The identity when
// the size or the matrix is not finite.
vexa::Matrix gradient_paint_transform(float width, float height, const vexa::Matrix& gradient,
                                      int32_t paintType);

}  // namespace behavior
