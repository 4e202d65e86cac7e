#include "vexa/src/core/blend_image_filter.h"

#include "vexa/src/core/image.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {
namespace {

// The modes whose result over a transparent destination is the source.
bool KeepsSourceOverTransparent(BlendMode mode) {
  switch (mode) {
    case BlendMode::Src:
    case BlendMode::SrcOver:
    case BlendMode::DstOver:
    case BlendMode::SrcOut:
    case BlendMode::DstATop:
    case BlendMode::Xor:
    case BlendMode::PlusLighter:
    case BlendMode::Screen:
      return true;
    default:
      return false;
  }
}

}  // namespace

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
  if (KeepsSourceOverTransparent(mode_)) return shaderProcessor;
  shaderProcessor->~FragmentProcessor();
  return nullptr;
}

}  // namespace vexa
