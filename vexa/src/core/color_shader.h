#pragma once

#include "vexa/src/core/shader.h"

namespace vexa {

// A shader of one constant colour (unpremultiplied); transforms do not change it.
class ColorShader final : public Shader {
 public:
  explicit ColorShader(const Color& color) : color_(color) {}

  bool isOpaque() const override { return color_.alpha == 1.0f; }
  bool asColor(Color* color) const override;
  std::shared_ptr<Shader> makeWithMatrix(const Matrix& matrix) const override;
  bool isEqual(const Shader& other) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;
  const Color& color() const { return color_; }

 private:
  Color color_;
};

}  // namespace vexa
