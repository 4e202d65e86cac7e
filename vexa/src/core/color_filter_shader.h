#pragma once

#include <memory>

#include "vexa/src/core/shader.h"

namespace vexa {

// A shader whose colours pass through a colour filter. Neither part is ever null.
class ColorFilterShader final : public Shader {
 public:
  static constexpr int32_t kType = 1;

  ColorFilterShader(std::shared_ptr<Shader> shader, std::shared_ptr<ColorFilter> colorFilter)
      : shader_(std::move(shader)), colorFilter_(std::move(colorFilter)) {}

  // Opaque when the shader is and the filter keeps alpha.
  bool isOpaque() const override { return shader_->isOpaque() && colorFilter_->isAlphaUnchanged(); }
  bool isImageShader() const override { return shader_->isImageShader(); }
  bool asColor(Color*) const override { return false; }
  int32_t type() const override { return kType; }
  // Same kind, equal filters and equal shaders.
  bool isEqual(const Shader& other) const override;
  // The shader under the matrix, filtered the same way.
  std::shared_ptr<Shader> makeWithMatrix(const Matrix& matrix) const override;
  // The shader's processor fed to the filter's. A filter that lifts transparent black is masked
  // by the shader's own alpha, so it never paints outside what the shader covers.
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix,
                                         const std::shared_ptr<ColorSpace>& dstColorSpace) const override;

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  const std::shared_ptr<ColorFilter>& colorFilter() const { return colorFilter_; }

 private:
  std::shared_ptr<Shader> shader_;
  std::shared_ptr<ColorFilter> colorFilter_;
};

}  // namespace vexa
