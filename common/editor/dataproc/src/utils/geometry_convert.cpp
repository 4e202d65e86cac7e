#include "dataproc/src/utils/geometry_convert.h"

#include <cmath>
#include <numbers>

#include "vexa/src/core/saturate.h"

namespace dataproc {
namespace {

constexpr float kPlanarTolerance = 1.0f / 4096.0f;

vexa::Point map3d(const vexa::Matrix3D& m, float x, float y) {
  auto p = m.mapHomogeneous(x, y, 0, 1);
  return {p[0], p[1]};
}

Quad quadOf(const vexa::Rect& r, const auto& map) {
  return {map(r.left, r.top), map(r.right, r.top), map(r.right, r.bottom), map(r.left, r.bottom)};
}

vexa::Rect sizeRect(const vexa::Point& size) {
  return {+0.0f, +0.0f, size.x + 0.0f, size.y + 0.0f};
}

vexa::Point midpoint(const vexa::Point& a, const vexa::Point& b) {
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

vexa::Matrix flipIn(const vexa::Matrix& m, float sx, float sy) {
  return vexa::Matrix::Concat(vexa::Matrix::Concat(m, vexa::Matrix::MakeScale(sx, sy)),
                              invert_or_identity(m));
}

}  // namespace

vexa::Point to_point(const Schema::Vector& v) {
  return {v.x(), v.y()};
}

vexa::Point to_point_or_zero(const std::shared_ptr<const Schema::Vector>& v) {
  return v ? to_point(*v) : vexa::Point{0, 0};
}

std::shared_ptr<Schema::Vector> to_schema_vector(const vexa::Point& p) {
  auto v = std::make_shared<Schema::Vector>();
  v->set_x(p.x);
  v->set_y(p.y);
  return v;
}

vexa::Matrix to_matrix(const Schema::Matrix& m) {
  return vexa::Matrix::MakeAll(m.m00(), m.m01(), m.m02(), m.m10(), m.m11(), m.m12(), 0, 0, 1);
}

vexa::Matrix to_matrix_or_zero(const std::shared_ptr<const Schema::Matrix>& m) {
  return m ? to_matrix(*m) : vexa::Matrix::MakeAll(0, 0, 0, 0, 0, 0, 0, 0, 1);
}

std::shared_ptr<Schema::Matrix> to_schema_matrix(const vexa::Matrix& m) {
  auto out = std::make_shared<Schema::Matrix>();
  out->set_m00(m.getScaleX());
  out->set_m01(m.getSkewX());
  out->set_m02(m.getTranslateX());
  out->set_m10(m.getSkewY());
  out->set_m11(m.getScaleY());
  out->set_m12(m.getTranslateY());
  return out;
}

vexa::Rect to_rect(const Schema::Rect& r) {
  return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

std::shared_ptr<Schema::Rect> to_schema_rect(const vexa::Rect& r) {
  auto out = std::make_shared<Schema::Rect>();
  out->set_x(r.left);
  out->set_y(r.top);
  out->set_width(r.right - r.left);
  out->set_height(r.bottom - r.top);
  return out;
}

uint8_t color_component_byte(float c) {
  return uint8_t(uint32_t(vexa::SaturateToInt32(double(c * 255.0f))) & 0xFF);
}

vexa::Color to_color(const Schema::Color& c, const std::shared_ptr<vexa::ColorSpace>& space) {
  return vexa::Color::FromRGBA(color_component_byte(c.r()), color_component_byte(c.g()),
                               color_component_byte(c.b()), color_component_byte(c.a()), space);
}

vexa::Color to_color_or_black(const std::shared_ptr<const Schema::Color>& c,
                              const std::shared_ptr<vexa::ColorSpace>& space) {
  return c ? to_color(*c, space) : vexa::Color::FromRGBA(0, 0, 0, 255, space);
}

std::shared_ptr<Schema::Color> to_schema_color(const vexa::Color& c) {
  auto out = std::make_shared<Schema::Color>();
  out->set_r(c.red);
  out->set_g(c.green);
  out->set_b(c.blue);
  out->set_a(c.alpha);
  return out;
}

Quad map_rect_quad(const vexa::Rect& r, const vexa::Matrix& m) {
  return quadOf(r, [&](float x, float y) { return m.mapXY(x, y); });
}

Quad map_rect_quad_3d(const vexa::Rect& r, const vexa::Matrix3D& m) {
  if (m == vexa::Matrix3D::I()) return quadOf(r, [](float x, float y) { return vexa::Point{x, y}; });
  return quadOf(r, [&](float x, float y) { return map3d(m, x, y); });
}

Quad map_size_quad(const vexa::Point& size, const vexa::Matrix& m) {
  return map_rect_quad(sizeRect(size), m);
}

Quad map_size_quad_3d(const vexa::Point& size, const vexa::Matrix3D& m) {
  return map_rect_quad_3d(sizeRect(size), m);
}

vexa::Point map_rect_center(const vexa::Point& size, const vexa::Matrix& m) {
  const vexa::Rect r = sizeRect(size);
  return midpoint(m.mapXY(r.left, r.top), m.mapXY(r.right, r.bottom));
}

vexa::Point map_size_center_3d(const vexa::Point& size, const vexa::Matrix3D& m) {
  const vexa::Rect r = sizeRect(size);
  return midpoint(map3d(m, r.left, r.top), map3d(m, r.right, r.bottom));
}

bool is_mirrored(const vexa::Matrix& m) {
  return m.getScaleX() * m.getScaleY() - m.getSkewX() * m.getSkewY() < 0;
}

bool is_planar_affine(const vexa::Matrix3D& m) {
  auto near = [](float a, float b) { return std::fabs(a - b) <= kPlanarTolerance; };
  if (!near(m.getRowColumn(0, 2), 0) || !near(m.getRowColumn(1, 2), 0)) return false;
  const float row2[4] = {0, 0, 1, 0}, row3[4] = {0, 0, 0, 1};
  for (int c = 0; c < 4; ++c) {
    if (!near(m.getRowColumn(2, c), row2[c]) || !near(m.getRowColumn(3, c), row3[c])) return false;
  }
  return true;
}

float axis_angle_degrees(const vexa::Matrix& m) {
  const vexa::Point p0 = m.mapXY(0, 0), p1 = m.mapXY(0, 100), p2 = m.mapXY(100, 0);
  const double a = std::hypot(double(p1.x) - p0.x, double(p1.y) - p0.y);
  const double b = std::hypot(double(p2.x) - p0.x, double(p2.y) - p0.y);
  const double c = std::hypot(double(p1.x) - p2.x, double(p1.y) - p2.y);
  if (a < 0.01 || b < 0.01) return 90.0f;
  return float(std::acos((a * a + b * b - c * c) / (2 * a * b)) * 180.0 / std::numbers::pi);
}

float radians_to_degrees(float radians) {
  return float(double(radians) * 180.0 / std::numbers::pi);
}

vexa::Matrix invert_or_identity(const vexa::Matrix& m) {
  vexa::Matrix inverse;
  if (m.isIdentity() || !m.invert(&inverse)) return vexa::Matrix();
  return inverse;
}

vexa::Matrix flip_vertical_in(const vexa::Matrix& m) {
  return flipIn(m, 1, -1);
}

vexa::Matrix flip_horizontal_in(const vexa::Matrix& m) {
  return flipIn(m, -1, 1);
}

vexa::Matrix without_translation(const vexa::Matrix& m) {
  vexa::Matrix out = m;
  out.setTranslateX(0);
  out.setTranslateY(0);
  return out;
}

vexa::Matrix translated(float tx, float ty, const vexa::Matrix& q) {
  return vexa::Matrix::Concat(vexa::Matrix::MakeTrans(tx, ty), q);
}

}  // namespace dataproc
