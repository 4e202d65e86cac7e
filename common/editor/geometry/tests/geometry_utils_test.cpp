// Tolerance tests, rectangle tests and mapping points through 3D matrices.
#include "geometry/src/geometry_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

using namespace geometry;

TEST(GeometryUtilsTest, Tolerances) {
  const float nan = std::nanf("");
  struct Case {
    float a, b, tolerance;
    bool equal;
  };
  const std::vector<Case> cases = {{1.0f, 1.5f, 0.5f, true},
                                   {1.0f, 1.5f, 0.49f, false},
                                   {nan, 0, 1e9f, false},
                                   {0, 0, nan, false},
                                   {-2, 2, 4, true}};
  for (const Case& c : cases) EXPECT_EQ(nearly_equal(c.a, c.b, c.tolerance), c.equal) << c.a << " " << c.b;
  EXPECT_FALSE(nearly_zero(nan, 1e30f));
  EXPECT_TRUE(all_nearly_zero(nullptr, 0, 0));
  const float values[] = {0.1f, -0.1f, 0.3f};
  EXPECT_TRUE(all_nearly_zero(values, 2, 0.1f));
  EXPECT_FALSE(all_nearly_zero(values, 3, 0.1f));
}

TEST(GeometryUtilsTest, Rectangles) {
  const vexa::Rect a{0, 0, 10, 10}, touching{10, 0, 20, 10}, inside{2, 2, 3, 3}, empty{10, 5, 10, 5};
  EXPECT_FALSE(rects_overlap(a, touching));
  EXPECT_TRUE(rects_intersect(a, touching));
  EXPECT_TRUE(rects_overlap(a, inside));
  EXPECT_FALSE(rects_overlap(a, empty));
  EXPECT_TRUE(rects_intersect(a, empty));
  const vexa::Rect b = bounds_of_points({5, -1}, {-3, 4});
  EXPECT_TRUE(b.left == -3 && b.top == -1 && b.right == 5 && b.bottom == 4);
}

TEST(GeometryUtilsTest, MappingThrough3DMatrices) {
  vexa::Matrix3D nearIdentity;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) nearIdentity.setRowColumn(r, c, (r == c ? 1.0f : 0.0f) + 0.000244f);
  }
  const vexa::Point p{0.1f, 123.456f};
  const vexa::Point same = map_point_3d(p, nearIdentity);
  EXPECT_EQ(std::memcmp(&same, &p, sizeof p), 0);
  EXPECT_FALSE(nearIdentity == vexa::Matrix3D::I());  // the matrix comparison itself stays exact

  vexa::Matrix3D moved = nearIdentity;
  moved.setRowColumn(0, 3, 0.00025f);  // just beyond 2^-12
  EXPECT_FALSE(is_nearly_identity(moved));

  vexa::Matrix3D translate;
  translate.setRowColumn(0, 3, 10);
  translate.setRowColumn(1, 3, 20);
  const vexa::Point q = map_point_3d(1, 2, translate);
  EXPECT_EQ(q.x, 11);
  EXPECT_EQ(q.y, 22);

  vexa::Matrix3D perspective;
  perspective.setRowColumn(3, 0, 1);  // w = x + 1
  const std::vector<vexa::Point> out = map_points_3d({{1, 4}, {3, 8}}, perspective);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].x, 0.5f);
  EXPECT_EQ(out[0].y, 2.0f);
  EXPECT_EQ(out[1].y, 2.0f);
  EXPECT_EQ(map_points_3d({{1, 4}}, nearIdentity)[0].y, 4.0f);
}

}  // namespace
