#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "schema_gen/schema.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/matrix3d.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {
class ColorSpace;
}

namespace dataproc {

using Quad = std::array<vexa::Point, 4>;  // (left, top), (right, top), (right, bottom), (left, bottom)

vexa::Point to_point(const Schema::Vector& v);
vexa::Point to_point_or_zero(const std::shared_ptr<const Schema::Vector>& v);
std::shared_ptr<Schema::Vector> to_schema_vector(const vexa::Point& p);
vexa::Matrix to_matrix(const Schema::Matrix& m);
// A null matrix gives all six affine values 0: every point maps to (0, 0).
vexa::Matrix to_matrix_or_zero(const std::shared_ptr<const Schema::Matrix>& m);
std::shared_ptr<Schema::Matrix> to_schema_matrix(const vexa::Matrix& m);
vexa::Rect to_rect(const Schema::Rect& r);
std::shared_ptr<Schema::Rect> to_schema_rect(const vexa::Rect& r);

// One colour component as a byte: c * 255 truncated toward zero, saturated to the 32-bit range
// (NaN gives 0), then its low 8 bits.
uint8_t color_component_byte(float c);
// The colour quantised to 8 bits per component, its bytes taken in `space` (null: sRGB).
vexa::Color to_color(const Schema::Color& c, const std::shared_ptr<vexa::ColorSpace>& space);
vexa::Color to_color_or_black(const std::shared_ptr<const Schema::Color>& c,
                              const std::shared_ptr<vexa::ColorSpace>& space);
std::shared_ptr<Schema::Color> to_schema_color(const vexa::Color& c);

Quad map_rect_quad(const vexa::Rect& r, const vexa::Matrix& m);
Quad map_rect_quad_3d(const vexa::Rect& r, const vexa::Matrix3D& m);
Quad map_size_quad(const vexa::Point& size, const vexa::Matrix& m);
Quad map_size_quad_3d(const vexa::Point& size, const vexa::Matrix3D& m);
vexa::Point map_rect_center(const vexa::Point& size, const vexa::Matrix& m);
vexa::Point map_size_center_3d(const vexa::Point& size, const vexa::Matrix3D& m);
bool is_mirrored(const vexa::Matrix& m);
// Rows 0 and 1 have 0 in column 2, rows 2 and 3 are (0, 0, 1, 0) and (0, 0, 0, 1), within 2^-12.
bool is_planar_affine(const vexa::Matrix3D& m);
// The angle in degrees between the images of the x and y axes; 90 when an axis collapses.
float axis_angle_degrees(const vexa::Matrix& m);
float radians_to_degrees(float radians);
vexa::Matrix invert_or_identity(const vexa::Matrix& m);
// M * S(1, -1) * M^-1 and M * S(-1, 1) * M^-1: mirrors about M's own axes.
vexa::Matrix flip_vertical_in(const vexa::Matrix& m);
vexa::Matrix flip_horizontal_in(const vexa::Matrix& m);
vexa::Matrix without_translation(const vexa::Matrix& m);
// T(tx, ty) * q.
vexa::Matrix translated(float tx, float ty, const vexa::Matrix& q);

}  // namespace dataproc
