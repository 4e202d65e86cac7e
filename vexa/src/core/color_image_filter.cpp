#include "vexa/src/core/color_image_filter.h"

#include "vexa/src/core/image.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/gpu/compose_fragment_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {

std::shared_ptr<ImageFilter> ImageFilter::ColorFilter(std::shared_ptr<vexa::ColorFilter> colorFilter) {
  return std::make_shared<ColorImageFilter>(std::move(colorFilter));
}

FragmentProcessor* ColorImageFilter::asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                                         const SamplingOptions& sampling,
                                                         SrcRectConstraint constraint,
                                                         const Matrix* uvMatrix) const {
  if (source == nullptr || args.context == nullptr) return nullptr;
  auto makeSource = [&] {
    return source->makeFragmentProcessor(args, TileMode::Decal, TileMode::Decal, sampling, constraint,
                                         uvMatrix);
  };
  auto* imageProcessor = makeSource();
  if (imageProcessor == nullptr) return nullptr;
  if (colorFilter_ == nullptr) return imageProcessor;
  auto* colorProcessor = colorFilter_->asFragmentProcessor(args.context, source->colorSpace());
  if (colorProcessor == nullptr) return imageProcessor;
  auto* allocator = args.context->drawingAllocator();
  auto* composed = ComposeFragmentProcessor::Make(allocator, imageProcessor, colorProcessor);
  if (composed == nullptr || !colorFilter_->affectsTransparentBlack()) return composed;
  auto* coverage = makeSource();
  if (coverage == nullptr) {
    composed->~FragmentProcessor();
    return nullptr;
  }
  return XfermodeFragmentProcessor::Make(allocator, composed, coverage, BlendMode::SrcIn);
}

}  // namespace vexa
