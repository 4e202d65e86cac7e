// Schema geometry and colours to the graphics types and back, and the small matrix operations.
#include "dataproc/src/utils/geometry_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "vexa/src/core/color_space.h"

namespace {

using namespace dataproc;

Schema::Color schemaColor(float r, float g, float b, float a) {
  Schema::Color c;
  c.set_r(r);
  c.set_g(g);
  c.set_b(b);
  c.set_a(a);
  return c;
}

TEST(GeometryConvertTest, ColoursQuantiseToBytesAndSaturate) {
  struct Case {
    float component;
    uint8_t byte;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<Case> cases = {
      {1, 255},           {0.5f, 127}, {0.25f, 63},  {0.999f, 254}, {0, 0},
      {2, 254},           {-1, 1},  // 510 and -255: the low 8 bits
      {std::nanf(""), 0}, {inf, 0x80}, {-inf, 0x80}, {1e30f, 0x80}, {-1e30f, 0x80},
  };
  for (const Case& c : cases) EXPECT_EQ(color_component_byte(c.component), c.byte) << c.component;

  EXPECT_EQ(to_color(schemaColor(0.5f, 0.25f, 0, 1), nullptr),
            (vexa::Color{127 / 255.0f, 63 / 255.0f, 0, 1}));
  EXPECT_EQ(to_color_or_black(nullptr, nullptr), vexa::Color::Black());

  // Bytes given in Display P3 are held relative to sRGB: pure P3 red lies outside sRGB.
  const vexa::Color p3Red = to_color(schemaColor(1, 0, 0, 1), vexa::ColorSpace::MakeDisplayP3());
  EXPECT_NEAR(p3Red.red, 1.0931, 2e-3);
  EXPECT_NEAR(p3Red.green, -0.2267, 2e-3);
  EXPECT_NEAR(p3Red.blue, -0.1501, 2e-3);
  EXPECT_EQ(p3Red.alpha, 1.0f);
  EXPECT_EQ(vexa::Color::FromRGBA(255, 0, 0, 128, vexa::ColorSpace::MakeSRGB()),
            (vexa::Color{1, 0, 0, 128 / 255.0f}));
  auto back = to_schema_color(vexa::Color{0.1f, 0.2f, 0.3f, 0.4f});
  EXPECT_EQ(back->g(), 0.2f);
}

TEST(GeometryConvertTest, RectsMatricesAndQuads) {
  Schema::Rect r;
  r.set_x(10);
  r.set_y(20);
  r.set_width(30);
  r.set_height(40);
  const vexa::Rect rect = to_rect(r);
  EXPECT_EQ(rect.right, 40);
  EXPECT_EQ(rect.bottom, 60);
  auto again = to_schema_rect(rect);
  EXPECT_EQ(again->width(), 30);
  EXPECT_EQ(again->height(), 40);

  const vexa::Matrix zero = to_matrix_or_zero(nullptr);
  EXPECT_EQ(zero.mapXY(5, 7).x, 0);
  EXPECT_FALSE(is_mirrored(zero));

  Schema::Matrix sm;
  sm.set_m00(2);
  sm.set_m02(5);
  sm.set_m11(-3);
  const vexa::Matrix m = to_matrix(sm);
  EXPECT_TRUE(is_mirrored(m));
  EXPECT_EQ(to_schema_matrix(m)->m11(), -3);
  EXPECT_EQ(without_translation(m).mapXY(0, 0).x, 0);
  EXPECT_EQ(translated(1, 2, m).mapXY(0, 0).y, 2);

  const Quad q = map_size_quad({4, 3}, vexa::Matrix());
  const Quad want = {vexa::Point{0, 0}, {4, 0}, {4, 3}, {0, 3}};
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(q[i].x == want[i].x && q[i].y == want[i].y) << i;
  const vexa::Point centre = map_rect_center({4, 2}, m);
  EXPECT_EQ(centre.x, 9);
  EXPECT_EQ(centre.y, -3);

  EXPECT_FLOAT_EQ(axis_angle_degrees(vexa::Matrix()), 90);
  EXPECT_FLOAT_EQ(axis_angle_degrees(vexa::Matrix::MakeScale(3, 0.5f)), 90);
  EXPECT_FLOAT_EQ(axis_angle_degrees(vexa::Matrix::MakeScale(1, 0)), 90);
  EXPECT_NEAR(axis_angle_degrees(vexa::Matrix::MakeAll(1, 1, 0, 0, 1, 0, 0, 0, 1)), 45, 1e-4);

  const vexa::Matrix flipped = flip_vertical_in(vexa::Matrix());
  EXPECT_EQ(flipped.getScaleY(), -1);
  const vexa::Matrix singular = vexa::Matrix::MakeScale(0, 2);
  const vexa::Matrix flippedSingular = flip_vertical_in(singular);
  EXPECT_EQ(flippedSingular.getScaleY(), -2);
  EXPECT_EQ(flip_horizontal_in(vexa::Matrix::MakeTrans(5, 0)).mapXY(6, 0).x, 4);
  EXPECT_NEAR(radians_to_degrees(float(std::numbers::pi)), 180, 1e-4);

  vexa::Matrix3D planar;
  planar.setRowColumn(0, 2, 0.0002f);
  EXPECT_TRUE(is_planar_affine(planar));
  planar.setRowColumn(0, 2, 0.0003f);
  EXPECT_FALSE(is_planar_affine(planar));
}

}  // namespace
