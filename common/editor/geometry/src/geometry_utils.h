#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace geometry {

// Tolerance tests: the absolute difference at most the tolerance; NaN fails every test.
bool nearly_equal(float a, float b, float tolerance);
bool nearly_zero(float a, float tolerance);
// Every one of `count` values nearly zero; true for a count of 0 or less.
bool all_nearly_zero(const float* values, int32_t count, float tolerance);

// Interiors overlap: max left < min right and max top < min bottom.
bool rects_overlap(const vexa::Rect& a, const vexa::Rect& b);
// As rects_overlap with <=: touching rectangles count.
bool rects_intersect(const vexa::Rect& a, const vexa::Rect& b);
vexa::Rect bounds_of_points(const vexa::Point& p, const vexa::Point& q);

// True when every entry lies within 2^-12 of the identity's.
bool is_nearly_identity(const vexa::Matrix3D& m);
// (x, y, 0, 1) through the matrix, divided by w; a matrix within 2^-12 of the identity returns
// the point unchanged.
vexa::Point map_point_3d(const vexa::Point& p, const vexa::Matrix3D& m);
vexa::Point map_point_3d(float x, float y, const vexa::Matrix3D& m);
std::vector<vexa::Point> map_points_3d(const std::vector<vexa::Point>& points, const vexa::Matrix3D& m);

}  // namespace geometry
