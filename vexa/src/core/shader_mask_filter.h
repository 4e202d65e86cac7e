#pragma once

#include <memory>

#include "vexa/src/core/shader.h"

namespace vexa {

// A mask filter whose coverage is a shader's alpha, or one minus it when inverted.
class ShaderMaskFilter final : public MaskFilter {
 public:
  // Null for a null shader.
  static std::shared_ptr<MaskFilter> Make(std::shared_ptr<Shader> shader, bool inverted);

  ShaderMaskFilter(std::shared_ptr<Shader> shader, bool inverted)
      : shader_(std::move(shader)), inverted_(inverted) {}

  const std::shared_ptr<Shader>& shader() const { return shader_; }
  bool inverted() const { return inverted_; }

  std::shared_ptr<MaskFilter> makeWithMatrix(const Matrix& matrix) const override;
  int32_t type() const override { return 0; }
  bool isEqual(const MaskFilter& other) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix) const override;

 private:
  std::shared_ptr<Shader> shader_;
  bool inverted_ = false;
};

}  // namespace vexa
