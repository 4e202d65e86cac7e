#pragma once

#include <array>

#include "vexa/src/core/shader.h"

namespace vexa {

// A 4 x 5 colour matrix over unpremultiplied colours.
class MatrixColorFilter final : public ColorFilter {
 public:
  static constexpr int32_t kType = 1;

  static std::shared_ptr<MatrixColorFilter> Make(const float matrix[20]);
  explicit MatrixColorFilter(const float matrix[20]);

  bool isAlphaUnchanged() const override { return alphaIsUnchanged_; }
  Color filterColor(const Color& color) const override;
  bool affectsTransparentBlack() const override { return matrix_[19] > 0; }
  int32_t type() const override { return kType; }
  bool isEqual(const ColorFilter& other) const override;
  FragmentProcessor* asFragmentProcessor(Context* context,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;
  const std::array<float, 20>& matrix() const { return matrix_; }

 private:
  std::array<float, 20> matrix_;
  bool alphaIsUnchanged_ = false;
};

// A constant colour blended, as source, with the input, as destination.
class ModeColorFilter final : public ColorFilter {
 public:
  static constexpr int32_t kType = 0;

  static std::shared_ptr<ModeColorFilter> Make(const Color& color, BlendMode mode);
  ModeColorFilter(const Color& color, BlendMode mode) : color_(color), mode_(mode) {}

  bool isAlphaUnchanged() const override;
  bool asColorMode(Color* color, BlendMode* mode) const override;
  bool affectsTransparentBlack() const override;
  int32_t type() const override { return kType; }
  bool isEqual(const ColorFilter& other) const override;
  FragmentProcessor* asFragmentProcessor(Context* context,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;

 private:
  Color color_;
  BlendMode mode_;
};

}  // namespace vexa
