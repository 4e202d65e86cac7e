#include "vexa/src/core/color_filter_shader.h"

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {

bool ColorFilterShader::isEqual(const Shader& other) const {
  if (other.type() != kType) {
    return false;
  }
  const auto& shader = static_cast<const ColorFilterShader&>(other);
  return (colorFilter_ == shader.colorFilter_ || colorFilter_->isEqual(*shader.colorFilter_)) &&
         (shader_ == shader.shader_ || shader_->isEqual(*shader.shader_));
}

std::shared_ptr<Shader> ColorFilterShader::makeWithMatrix(const Matrix& matrix) const {
  auto moved = shader_->makeWithMatrix(matrix);
  if (moved == nullptr) {
    return nullptr;
  }
  return std::make_shared<ColorFilterShader>(std::move(moved), colorFilter_);
}

FragmentProcessor* ColorFilterShader::asFragmentProcessor(
    const FPArgs& args, const Matrix* uvMatrix, const std::shared_ptr<ColorSpace>& dstColorSpace) const {
  auto* shaderFP = shader_->asFragmentProcessor(args, uvMatrix, dstColorSpace);
  if (shaderFP == nullptr) {
    return nullptr;
  }
  auto* filterFP = colorFilter_->asFragmentProcessor(args.context, dstColorSpace);
  if (filterFP == nullptr) {
    return shaderFP;
  }
  auto* allocator = args.context->drawingAllocator();
  auto* composed = FragmentProcessor::Compose(allocator, shaderFP, filterFP);
  if (!colorFilter_->affectsTransparentBlack()) {
    return composed;
  }
  auto* shaderAlpha = shader_->asFragmentProcessor(args, uvMatrix, dstColorSpace);
  return XfermodeFragmentProcessor::Make(allocator, composed, shaderAlpha, BlendMode::SrcIn);
}

}  // namespace vexa
