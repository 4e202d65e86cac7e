#include "vexa/src/gpu/layer_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace vexa {
namespace {

std::unique_ptr<LayerPolygon> Square(const Matrix3D& matrix, int32_t order = 0, int32_t sequence = 0) {
  return std::make_unique<LayerPolygon>(nullptr, Rect::MakeLTRB(-1, -1, 1, 1), matrix, order, sequence, 1.0f,
                                        0);
}

// The plane x = 0, facing +x: the unit square turned 90 degrees about the y axis.
std::unique_ptr<LayerPolygon> PlaneX() {
  Matrix3D turn;
  turn.preRotate(0, 1, 0, -90);
  auto plane = Square(turn);
  return plane;
}

// Area of a planar polygon in 3D (half the length of the summed cross products).
float Area(const std::vector<Vec3>& v) {
  Vec3 sum = {0, 0, 0};
  for (size_t i = 0; i < v.size(); ++i) {
    const Vec3& a = v[i];
    const Vec3& b = v[(i + 1) % v.size()];
    sum = {sum.x + a.y * b.z - a.z * b.y, sum.y + a.z * b.x - a.x * b.z, sum.z + a.x * b.y - a.y * b.x};
  }
  return 0.5f * std::sqrt(sum.x * sum.x + sum.y * sum.y + sum.z * sum.z);
}

TEST(LayerPolygonTest, CornersNormalAndQuads) {
  LayerPolygon rect(nullptr, Rect::MakeLTRB(0, 0, 100, 50), Matrix3D(), 0, 0, 0.5f, 1);
  ASSERT_EQ(rect.vertices().size(), 4u);
  EXPECT_TRUE(NearlyEqual(rect.vertices()[2], Vec3{100, 50, 0}));
  EXPECT_TRUE(NearlyEqual(rect.normal(), Vec3{0, 0, 1}));
  EXPECT_TRUE(rect.isFacingPositiveZ());
  EXPECT_FALSE(rect.isSplit());
  EXPECT_EQ(rect.alphaForContent(), 0.5f);
  EXPECT_EQ(rect.alphaForQuads(), 1.0f);
  auto quads = rect.toQuads();
  ASSERT_EQ(quads.size(), 1u);
  // Strip order: first, fourth, second, third.
  EXPECT_EQ(quads[0].point(1).y, 50);
  EXPECT_EQ(quads[0].point(2).x, 100);
  Matrix3D flat;
  flat.postScale(1, 0, 1);
  EXPECT_TRUE(LayerPolygon(nullptr, Rect::MakeWH(4, 4), flat, 0, 0, 1, 0).toQuads().empty());
}

TEST(LayerPolygonTest, SplitsAcrossAPlane) {
  auto plane = PlaneX();
  EXPECT_NEAR(std::fabs(plane->normal().x), 1, 1e-4);
  std::unique_ptr<LayerPolygon> front, back;
  bool coplanar = true;
  plane->splitPolygon(Square(Matrix3D()), &front, &back, &coplanar);
  EXPECT_FALSE(coplanar);
  ASSERT_NE(front, nullptr);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(front->vertices().size(), 4u);
  EXPECT_EQ(back->vertices().size(), 4u);
  EXPECT_TRUE(front->isSplit());
  EXPECT_TRUE(NearlyEqual(front->normal(), Vec3{0, 0, 1}));
  EXPECT_NEAR(Area(front->vertices()), 2, 1e-4);
  EXPECT_NEAR(Area(back->vertices()), 2, 1e-4);
  const float side = plane->normal().x;
  for (const auto& v : front->vertices()) EXPECT_GE(v.x * side, -1e-5);
  for (const auto& v : back->vertices()) EXPECT_LE(v.x * side, 1e-5);
  // Each piece maps back to quads inside the layer rectangle.
  for (const auto& quad : front->toQuads()) {
    for (int i = 0; i < 4; ++i) EXPECT_LE(std::fabs(quad.point(i).x), 1.0001f);
  }
}

// A polygon lying in the plane goes to front unless it was drawn earlier.
TEST(LayerPolygonTest, CoplanarPolygonsKeepTheirOrder) {
  auto plane = Square(Matrix3D(), 2, 1);
  const struct {
    int32_t order, sequence;
    bool front;
  } cases[] = {{2, 1, true}, {2, 2, true}, {2, 0, false}, {1, 5, false}, {3, 0, true}};
  for (const auto& c : cases) {
    std::unique_ptr<LayerPolygon> front, back;
    bool coplanar = false;
    plane->splitPolygon(Square(Matrix3D(), c.order, c.sequence), &front, &back, &coplanar);
    EXPECT_TRUE(coplanar);
    EXPECT_EQ(front != nullptr, c.front) << c.order << "," << c.sequence;
    EXPECT_EQ(back != nullptr, !c.front);
  }
}

// Random cuts of a turned square: the pieces cover the whole polygon (their areas add up) and lie
// on their own sides; split pentagons and hexagons become two quads.
TEST(LayerPolygonTest, RandomSplitsCoverThePolygon) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> angle(-80, 80);
  for (int round = 0; round < 200; ++round) {
    Matrix3D cut;
    cut.preRotate(0, 1, 0, angle(rng));
    cut.preRotate(1, 0, 0, angle(rng));
    auto plane = std::make_unique<LayerPolygon>(nullptr, Rect::MakeLTRB(-3, -3, 3, 3), cut, 0, 0, 1.0f, 0);
    Matrix3D tilt;
    tilt.preRotate(0, 0, 1, angle(rng));
    auto polygon = Square(tilt);
    const float area = Area(polygon->vertices());
    std::unique_ptr<LayerPolygon> front, back;
    bool coplanar = false;
    plane->splitPolygon(std::move(polygon), &front, &back, &coplanar);
    float total = 0;
    for (auto* piece : {front.get(), back.get()}) {
      if (piece == nullptr) continue;
      total += Area(piece->vertices());
      const size_t n = piece->vertices().size();
      size_t quads = n <= 4 ? 1 : (n - 2) / 2 + (n % 2 == 1 ? 1 : 0);
      EXPECT_EQ(piece->toQuads().size(), quads) << n << " corners";
    }
    EXPECT_NEAR(total, area, 1e-3f * area);
  }
}

}  // namespace
}  // namespace vexa
