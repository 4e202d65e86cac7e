#include "vexa/src/core/blend_image_filter.h"

#include "vexa/src/core/image.h"
#include "vexa/src/core/layer_paint_context.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {

std::shared_ptr<ImageFilter> BlendImageFilter::Make(BlendMode mode, std::shared_ptr<Shader> shader) {
  if (shader == nullptr) return nullptr;
  return std::make_shared<BlendImageFilter>(mode, std::move(shader));
}

FragmentProcessor* BlendImageFilter::asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                                         const SamplingOptions& sampling,
                                                         SrcRectConstraint constraint,
                                                         const Matrix* uvMatrix) const {
  if (args.context == nullptr) return nullptr;
  auto* shaderProcessor =
      shader_->asFragmentProcessor(args, uvMatrix, source != nullptr ? source->colorSpace() : nullptr);
  if (shaderProcessor == nullptr) return nullptr;
  FragmentProcessor* imageProcessor = nullptr;
  if (source != nullptr) {
    imageProcessor =
        source->makeFragmentProcessor(args, TileMode::Decal, TileMode::Decal, sampling, constraint, uvMatrix);
  }
  if (imageProcessor != nullptr) {
    return XfermodeFragmentProcessor::Make(args.context->drawingAllocator(), shaderProcessor, imageProcessor,
                                           mode_);
  }
  if (LayerPaintContext::LeavesSourceOverTransparent(mode_)) return shaderProcessor;
  shaderProcessor->~FragmentProcessor();
  return nullptr;
}

}  // namespace vexa
