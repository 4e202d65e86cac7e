#pragma once

#include <memory>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/image_filter.h"

namespace vexa {

class Shader;

// Blends a shader over the source with a blend mode.
class BlendImageFilter final : public ImageFilter {
 public:
  // Null for a null shader.
  static std::shared_ptr<ImageFilter> Make(BlendMode mode, std::shared_ptr<Shader> shader);

  BlendImageFilter(BlendMode mode, std::shared_ptr<Shader> shader)
      : mode_(mode), shader_(std::move(shader)) {}

  Type type() const override { return Type::Blend; }
  // Without a source processor the destination is transparent: the shader alone for the modes
  // that leave the source over transparent, otherwise nothing.
  FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                         const SamplingOptions& sampling, SrcRectConstraint constraint,
                                         const Matrix* uvMatrix) const override;

  BlendMode mode() const { return mode_; }
  const std::shared_ptr<Shader>& shader() const { return shader_; }

 protected:
  Rect onFilterBounds(const Rect& rect, MapDirection) const override { return rect; }

 private:
  BlendMode mode_;
  std::shared_ptr<Shader> shader_;
};

}  // namespace vexa
