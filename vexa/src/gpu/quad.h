#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class ColorSpace;
class ColorSpaceXformSteps;

// A quadrilateral in triangle-strip order that remembers whether it is still a rectangle
// (possibly rotated or scaled, with right angles). For a rectangle the points are left-top,
// left-bottom, right-top, right-bottom.
class Quad {
 public:
  // Four points given around the outline.
  Quad(const Point& a, const Point& b, const Point& c, const Point& d) : points_{a, d, b, c} {}

  static Quad MakeFrom(const Rect& rect, const Matrix* matrix = nullptr);

  const Point& point(int index) const { return points_[index]; }
  bool isRect() const { return isRect_; }
  void transform(const Matrix& matrix);

 private:
  Quad() = default;

  Point points_[4] = {};
  bool isRect_ = false;
};

// Whether the matrix maps right angles to right angles (no perspective, no shear).
bool PreservesRightAngles(const Matrix& matrix);

// The colour premultiplied, then converted from sRGB into dstColorSpace when the two differ.
Color PremultiplyAndConvert(const Color& color, const std::shared_ptr<ColorSpace>& dstColorSpace);

// The colour unchanged, or converted (unpremultiplied) from sRGB into dstColorSpace.
Color ConvertColor(const Color& color, const std::shared_ptr<ColorSpace>& dstColorSpace);

// The converter of premultiplied sRGB vertex colours into dstColorSpace, made once per write of
// a batch with per-vertex colours; null without colours or when no conversion is needed.
std::unique_ptr<ColorSpaceXformSteps> MakeVertexColorSteps(bool hasColor,
                                                           const std::shared_ptr<ColorSpace>& dstColorSpace);

// The colour premultiplied, converted by the steps when given, and packed as four bytes R, G, B,
// A from the lowest byte up; each byte is the channel times 255, clamped and truncated.
uint32_t ToPackedRGBA(const Color& color, const ColorSpaceXformSteps* steps = nullptr);

}  // namespace vexa
