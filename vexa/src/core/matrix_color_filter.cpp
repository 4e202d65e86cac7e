#include "vexa/src/core/matrix_color_filter.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/gpu/color_matrix_fragment_processor.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {

std::shared_ptr<ColorFilter> ColorFilter::Matrix(const float matrix[20]) {
  return MatrixColorFilter::Make(matrix);
}

std::shared_ptr<ColorFilter> ColorFilter::Blend(const Color& color, BlendMode mode) {
  return ModeColorFilter::Make(color, mode);
}

std::shared_ptr<MatrixColorFilter> MatrixColorFilter::Make(const float matrix[20]) {
  return std::make_shared<MatrixColorFilter>(matrix);
}

MatrixColorFilter::MatrixColorFilter(const float matrix[20]) {
  std::copy(matrix, matrix + 20, matrix_.begin());
  constexpr float kTolerance = 1.0f / 4096.0f;
  const float identityRow[5] = {0, 0, 0, 1, 0};
  alphaIsUnchanged_ = true;
  for (int i = 0; i < 5; ++i) {
    if (!(std::fabs(matrix_[15 + i] - identityRow[i]) <= kTolerance)) alphaIsUnchanged_ = false;
  }
}

Color MatrixColorFilter::filterColor(const Color& color) const {
  const float in[4] = {color.red, color.green, color.blue, color.alpha};
  float out[4];
  for (int row = 0; row < 4; ++row) {
    const float* m = &matrix_[row * 5];
    out[row] = std::clamp(m[0] * in[0] + m[1] * in[1] + m[2] * in[2] + m[3] * in[3] + m[4], 0.0f, 1.0f);
  }
  return {out[0], out[1], out[2], out[3]};
}

bool MatrixColorFilter::isEqual(const ColorFilter& other) const {
  if (other.type() != kType) return false;
  const auto& values = static_cast<const MatrixColorFilter&>(other).matrix_;
  for (int i = 0; i < 20; ++i) {
    if (!(values[i] == matrix_[i])) return false;
  }
  return true;
}

FragmentProcessor* MatrixColorFilter::asFragmentProcessor(Context* context,
                                                          const std::shared_ptr<ColorSpace>&) const {
  if (context == nullptr) return nullptr;
  return ColorMatrixFragmentProcessor::Make(context->drawingAllocator(), matrix_.data());
}

std::shared_ptr<ModeColorFilter> ModeColorFilter::Make(const Color& color, BlendMode mode) {
  return std::make_shared<ModeColorFilter>(color, mode);
}

bool ModeColorFilter::isAlphaUnchanged() const {
  return mode_ == BlendMode::SrcATop || mode_ == BlendMode::Dst;
}

bool ModeColorFilter::asColorMode(Color* color, BlendMode* mode) const {
  if (color != nullptr) *color = color_;
  if (mode != nullptr) *mode = mode_;
  return true;
}

bool ModeColorFilter::affectsTransparentBlack() const {
  switch (mode_) {
    case BlendMode::SrcIn:
    case BlendMode::DstIn:
    case BlendMode::DstOut:
    case BlendMode::SrcATop:
    case BlendMode::Modulate:
      return false;
    default:
      return color_.alpha > 0;
  }
}

bool ModeColorFilter::isEqual(const ColorFilter& other) const {
  if (other.type() != kType) return false;
  const auto& o = static_cast<const ModeColorFilter&>(other);
  return o.color_.alpha == color_.alpha && o.color_.red == color_.red && o.color_.green == color_.green &&
         o.color_.blue == color_.blue && o.mode_ == mode_;
}

FragmentProcessor* ModeColorFilter::asFragmentProcessor(
    Context* context, const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  if (context == nullptr) return nullptr;
  float rgba[4] = {color_.red, color_.green, color_.blue, color_.alpha};
  ColorSpaceXformSteps steps(nullptr, AlphaType::Unpremultiplied, dstColorSpace.get(),
                             AlphaType::Premultiplied);
  steps.apply(rgba);
  auto* allocator = context->drawingAllocator();
  auto* color = ConstColorProcessor::Make(allocator, {rgba[0], rgba[1], rgba[2], rgba[3]},
                                          ConstColorProcessor::InputMode::Ignore);
  if (color == nullptr) return nullptr;
  return XfermodeFragmentProcessor::MakeFromSrcProcessor(allocator, color, mode_);
}

}  // namespace vexa
