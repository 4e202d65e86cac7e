#pragma once

#include <vector>

#include "pathgeom/path_ops.h"

namespace pathgeom {

// The outline of one op two as polygons: edges flattened within tolerance (0: a tolerance that
// follows the operands' size), no two crossing, each closed polygon with the covered side on its
// right (y down), even-odd filled. Inverse results are not marked: the caller knows whether the
// combination covers the outside. False when Op would fail.
bool opContours(const Path& one, const Path& two, PathOp op, double tolerance,
                std::vector<std::vector<DPoint>>* contours);

}  // namespace pathgeom
