#include "vexa/src/core/inner_shadow_image_filter.h"

#include "vexa/src/core/drop_shadow_image_filter.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {

std::shared_ptr<ImageFilter> ImageFilter::InnerShadow(float dx, float dy, float blurrinessX,
                                                      float blurrinessY, const Color& color) {
  if (!(color.alpha > 0)) return nullptr;
  return std::make_shared<InnerShadowImageFilter>(
      dx, dy, ImageFilter::Blur(blurrinessX, blurrinessY, TileMode::Decal), color, false);
}

std::shared_ptr<ImageFilter> ImageFilter::InnerShadowOnly(float dx, float dy, float blurrinessX,
                                                          float blurrinessY, const Color& color) {
  return std::make_shared<InnerShadowImageFilter>(
      dx, dy, ImageFilter::Blur(blurrinessX, blurrinessY, TileMode::Decal), color, true);
}

FragmentProcessor* InnerShadowImageFilter::asFragmentProcessor(std::shared_ptr<Image> source,
                                                               const FPArgs& args,
                                                               const SamplingOptions& sampling,
                                                               SrcRectConstraint constraint,
                                                               const Matrix* uvMatrix) const {
  if (source == nullptr || args.context == nullptr) return nullptr;
  if (shadowOnly_ && !(color_.alpha > 0)) return nullptr;
  auto* allocator = args.context->drawingAllocator();
  FragmentProcessor* image =
      source->makeFragmentProcessor(args, TileMode::Decal, TileMode::Decal, sampling, constraint, uvMatrix);
  if (image == nullptr) return nullptr;

  auto matrix = Matrix::MakeTrans(-dx_, -dy_);
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  FragmentProcessor* moved = nullptr;
  if (blurFilter_ != nullptr) {
    moved = blurFilter_->asFragmentProcessor(source, args, sampling, constraint, &matrix);
  } else {
    moved =
        source->makeFragmentProcessor(args, TileMode::Decal, TileMode::Decal, sampling, constraint, &matrix);
  }
  if (moved == nullptr) {
    moved =
        ConstColorProcessor::Make(allocator, Color::Transparent(), ConstColorProcessor::InputMode::Ignore);
  }

  auto* colorProcessor = MakeShadowColorProcessor(allocator, color_, source->colorSpace().get());
  auto* shadow = XfermodeFragmentProcessor::Make(allocator, colorProcessor, moved, BlendMode::SrcOut);
  return XfermodeFragmentProcessor::Make(allocator, shadow, image,
                                         shadowOnly_ ? BlendMode::SrcIn : BlendMode::SrcATop);
}

}  // namespace vexa
