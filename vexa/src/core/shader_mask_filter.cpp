#include "vexa/src/core/shader_mask_filter.h"

#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/fragment_processor.h"

namespace vexa {

std::shared_ptr<MaskFilter> MaskFilter::MakeShader(std::shared_ptr<Shader> shader, bool inverted) {
  return ShaderMaskFilter::Make(std::move(shader), inverted);
}

std::shared_ptr<MaskFilter> ShaderMaskFilter::Make(std::shared_ptr<Shader> shader, bool inverted) {
  if (shader == nullptr) return nullptr;
  return std::make_shared<ShaderMaskFilter>(std::move(shader), inverted);
}

std::shared_ptr<MaskFilter> ShaderMaskFilter::makeWithMatrix(const Matrix& matrix) const {
  auto shader = shader_->makeWithMatrix(matrix);
  if (shader == nullptr) return nullptr;
  return std::make_shared<ShaderMaskFilter>(std::move(shader), inverted_);
}

bool ShaderMaskFilter::isEqual(const MaskFilter& other) const {
  if (other.type() != 0) return false;
  const auto& mask = static_cast<const ShaderMaskFilter&>(other);
  if (mask.inverted_ != inverted_) return false;
  return shader_ == mask.shader_ || shader_->isEqual(*mask.shader_);
}

FragmentProcessor* ShaderMaskFilter::asFragmentProcessor(const FPArgs& args, const Matrix* uvMatrix) const {
  if (args.context == nullptr) return nullptr;
  auto* allocator = args.context->drawingAllocator();
  // Only the shader's alpha counts, so its colours need no conversion.
  auto* processor = shader_->asFragmentProcessor(args, uvMatrix, nullptr);
  if (processor == nullptr) {
    // Nothing of the shader shows: an inverted mask covers everything.
    if (!inverted_) return nullptr;
    return ConstColorProcessor::Make(allocator, Color::White(), ConstColorProcessor::InputMode::Ignore);
  }
  return FragmentProcessor::MulInputByChildAlpha(allocator, processor, inverted_);
}

}  // namespace vexa
