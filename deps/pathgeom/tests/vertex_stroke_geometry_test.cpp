#include "pathgeom/vertex_stroke_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pathgeom::vertex {
namespace {

TEST(VertexGeometryTest, RootsAndCurvature) {
  float r[2];
  ASSERT_EQ(unitQuadRoots(1, -1, 0.25f, r), 1);
  EXPECT_FLOAT_EQ(r[0], 0.5f);
  EXPECT_EQ(unitQuadRoots(1, -1, 0, r), 0);
  Point straight[3] = {{0, 0}, {5, 5}, {10, 10}};
  EXPECT_EQ(quadMaxCurvatureT(straight), 0);
  // U = (1, 0), V = (-1/1.2, 0) gives t = 1.2: reported as 0.
  Point past[3] = {{0, 0}, {1, 0}, {1.1666666f, 0.0001f}};
  EXPECT_EQ(quadMaxCurvatureT(past), 0);
  Point tan;
  Point flat[4] = {{1, 1}, {1, 1}, {1, 1}, {5, 5}};
  evalCubic(flat, 0, nullptr, &tan, nullptr);
  EXPECT_EQ(tan, Point(0, 0));
  Point cusp[4] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
  EXPECT_NEAR(cubicCuspT(cusp), 0.5f, 1e-5);
  Point startCoincide[4] = {{0, 0}, {0, 0}, {0, 1}, {1, 0}};
  EXPECT_EQ(cubicCuspT(startCoincide), -1);
}

TEST(VertexGeometryTest, Normals) {
  Point n, u;
  ASSERT_TRUE(setNormalFromVector({0, 5}, 2, &n, &u));
  EXPECT_EQ(u, Point(1, 0));
  EXPECT_EQ(n, Point(2, 0));
  n = u = {7, 7};
  EXPECT_FALSE(setNormalFromVector({0, 1e-7f}, 2, &n, &u));
  EXPECT_EQ(n, Point(7, 7));
}

TEST(VertexGeometryTest, DispatchAndConicSplit) {
  EXPECT_EQ(capProcFor(7), &buttCap);
  EXPECT_EQ(joinProcFor(-1), &miterJoin);
  EXPECT_EQ(conicToQuads({0, 0}, {1, 0}, {1, 1}, 1).size(), 3u);
  EXPECT_EQ(conicToQuads({0, 0}, {1, 0}, {1, 1}, 0.9999999f).size(), 6u);
}

TEST(VertexGeometryTest, UnitArcs) {
  EXPECT_TRUE(buildUnitArcQuads({1, 0}, {1, 0}, 0, nullptr).empty());
  auto half = buildUnitArcQuads({1, 0}, {-1, 0}, 0, nullptr);
  ASSERT_EQ(half.size(), 12u);  // two quarters, two quads each
  EXPECT_NEAR(half[5].x, 0, 1e-6);
  EXPECT_NEAR(half[5].y, 1, 1e-6);
  EXPECT_NEAR(half.back().x, -1, 1e-6);
  auto threeQuarters = buildUnitArcQuads({1, 0}, {0, 1}, 1, nullptr);
  ASSERT_EQ(threeQuarters.size(), 18u);
  EXPECT_NEAR(threeQuarters[5].y, -1, 1e-6);  // turning through (0, -1)
  EXPECT_NEAR(threeQuarters.back().y, 1, 1e-6);
}

TEST(VertexGeometryTest, JoinsAndCaps) {
  // Right-angle miter with a permissive limit: the exact corner.
  Path outer, inner;
  outer.moveTo(0, -1);
  inner.moveTo(0, 1);
  miterJoin(&outer, &inner, {0, -1}, {10, 0}, {1, 0}, 1, 0.25f, true, true);
  Point last;
  outer.getLastPt(&last);
  EXPECT_EQ(last, Point(11, -1));
  // A curve after the pivot also gets the offset point of the new segment.
  Path o2, i2;
  o2.moveTo(0, 0);
  i2.moveTo(0, 0);
  miterJoin(&o2, &i2, {0, -1}, {10, 0}, {1, 0}, 1, 0.25f, true, false);
  EXPECT_EQ(o2.countPoints(), 3);
  // Half-angle sine below the inverse limit: a blunt end.
  Path o3, i3;
  o3.moveTo(0, 0);
  i3.moveTo(0, 0);
  miterJoin(&o3, &i3, {0, -1}, {10, 0}, {0.0995037f, 0.9950372f}, 1, 0.9f, true, true);
  EXPECT_EQ(o3.countPoints() + i3.countPoints(), 4);

  // Round cap: first quarter ends on the far point, second on the stop; both near the circle.
  Path cap;
  cap.moveTo(10, -5);
  roundCap(&cap, {10, 0}, {0, -5}, {10, 5}, nullptr);
  ASSERT_EQ(cap.countPoints(), 9);
  EXPECT_NEAR(cap.getPoint(4).x, 15, 1e-5);
  EXPECT_NEAR(cap.getPoint(4).y, 0, 1e-5);
  EXPECT_EQ(cap.getPoint(8), Point(10, 5));
  for (int i = 1; i < 9; i += 2) {
    Point q[3] = {cap.getPoint(i - 1), cap.getPoint(i), cap.getPoint(i + 1)};
    Point mid = quadPointAt(q, 0.5f);
    float r = distance(mid, Point(10, 0));
    EXPECT_GE(r, 5 - 1e-4);
    EXPECT_LE(r, 5 * 1.011f);
  }
}

}  // namespace
}  // namespace pathgeom::vertex
