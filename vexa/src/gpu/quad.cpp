#include "vexa/src/gpu/quad.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/image_info.h"

namespace vexa {

bool PreservesRightAngles(const Matrix& matrix) {
  if (matrix.hasPerspective()) return false;
  if (matrix.isScaleTranslate()) return true;
  const double scaleX = matrix.getScaleX();
  const double skewX = matrix.getSkewX();
  const double skewY = matrix.getSkewY();
  const double scaleY = matrix.getScaleY();
  const double det = scaleX * scaleY - skewX * skewY;
  if (det == 0 || !std::isfinite(det)) return false;
  // The two columns are perpendicular.
  const double dot = scaleX * skewX + skewY * scaleY;
  const double lengths = std::hypot(scaleX, skewY) * std::hypot(skewX, scaleY);
  return std::abs(dot) <= 1e-6 * lengths;
}

Quad Quad::MakeFrom(const Rect& rect, const Matrix* matrix) {
  Quad quad;
  quad.points_[0] = {rect.left, rect.top};
  quad.points_[1] = {rect.left, rect.bottom};
  quad.points_[2] = {rect.right, rect.top};
  quad.points_[3] = {rect.right, rect.bottom};
  quad.isRect_ = true;
  if (matrix != nullptr) {
    matrix->mapPoints(quad.points_, 4);
    quad.isRect_ = matrix->rectStaysRect() || PreservesRightAngles(*matrix);
  }
  return quad;
}

void Quad::transform(const Matrix& matrix) {
  if (matrix.isIdentity()) return;
  matrix.mapPoints(points_, 4);
  if (isRect_) isRect_ = matrix.rectStaysRect() || PreservesRightAngles(matrix);
}

Color PremultiplyAndConvert(const Color& color, const std::shared_ptr<ColorSpace>& dstColorSpace) {
  Color result = {color.red * color.alpha, color.green * color.alpha, color.blue * color.alpha, color.alpha};
  if (dstColorSpace != nullptr && NeedConvertColorSpace(ColorSpace::MakeSRGB(), dstColorSpace)) {
    ColorSpaceXformSteps steps(nullptr, AlphaType::Premultiplied, dstColorSpace.get(),
                               AlphaType::Premultiplied);
    steps.apply(&result.red);
  }
  return result;
}

std::unique_ptr<ColorSpaceXformSteps> MakeVertexColorSteps(bool hasColor,
                                                           const std::shared_ptr<ColorSpace>& dstColorSpace) {
  if (!hasColor || dstColorSpace == nullptr ||
      !NeedConvertColorSpace(ColorSpace::MakeSRGB(), dstColorSpace)) {
    return nullptr;
  }
  return std::make_unique<ColorSpaceXformSteps>(nullptr, AlphaType::Premultiplied, dstColorSpace.get(),
                                                AlphaType::Premultiplied);
}

Color ConvertColor(const Color& color, const std::shared_ptr<ColorSpace>& dstColorSpace) {
  Color result = color;
  if (dstColorSpace != nullptr && NeedConvertColorSpace(ColorSpace::MakeSRGB(), dstColorSpace)) {
    ColorSpaceXformSteps steps(nullptr, AlphaType::Unpremultiplied, dstColorSpace.get(),
                               AlphaType::Unpremultiplied);
    steps.apply(&result.red);
  }
  return result;
}

uint32_t ToPackedRGBA(const Color& color, const ColorSpaceXformSteps* steps) {
  float rgba[4] = {color.red * color.alpha, color.green * color.alpha, color.blue * color.alpha, color.alpha};
  if (steps != nullptr) steps->apply(rgba);
  uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) {
    // NaN becomes 0.
    const float value = rgba[i] * 255.0f;
    const uint32_t byte = value >= 255.0f ? 255u : (value > 0.0f ? static_cast<uint32_t>(value) : 0u);
    packed |= byte << (8 * i);
  }
  return packed;
}

}  // namespace vexa
