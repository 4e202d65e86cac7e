#include "vexa/src/core/drop_shadow_image_filter.h"

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/color_space_xform_steps.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {
namespace {

std::shared_ptr<ImageFilter> MakeDropShadow(float dx, float dy, float blurrinessX, float blurrinessY,
                                            const Color& color, bool shadowOnly) {
  // No blur (both blurrinesses zero) leaves the blur filter null and the shadow sharp.
  auto blur = ImageFilter::Blur(blurrinessX, blurrinessY, TileMode::Decal);
  return std::make_shared<DropShadowImageFilter>(dx, dy, std::move(blur), color, shadowOnly);
}

}  // namespace

FragmentProcessor* MakeShadowColorProcessor(BlockAllocator* allocator, const Color& color,
                                            const ColorSpace* colorSpace) {
  float rgba[4] = {color.red, color.green, color.blue, color.alpha};
  if (colorSpace != nullptr) {
    ColorSpaceXformSteps steps(nullptr, AlphaType::Unpremultiplied, colorSpace, AlphaType::Unpremultiplied);
    steps.apply(rgba);
  }
  const Color premultiplied = {rgba[0] * rgba[3], rgba[1] * rgba[3], rgba[2] * rgba[3], rgba[3]};
  return ConstColorProcessor::Make(allocator, premultiplied, ConstColorProcessor::InputMode::Ignore);
}

std::shared_ptr<ImageFilter> DropShadowImageFilter::Make(float dx, float dy, float blurrinessX,
                                                         float blurrinessY, const Color& color) {
  if (!(color.alpha > 0)) return nullptr;
  return MakeDropShadow(dx, dy, blurrinessX, blurrinessY, color, false);
}

std::shared_ptr<ImageFilter> DropShadowImageFilter::MakeShadowOnly(float dx, float dy, float blurrinessX,
                                                                   float blurrinessY, const Color& color) {
  return MakeDropShadow(dx, dy, blurrinessX, blurrinessY, color, true);
}

Rect DropShadowImageFilter::onFilterBounds(const Rect& rect, MapDirection direction) const {
  Rect bounds = rect;
  if (direction == MapDirection::Forward) {
    bounds.offset(dx_, dy_);
    if (blurFilter_ != nullptr) bounds = blurFilter_->filterBounds(bounds, direction);
  } else {
    if (blurFilter_ != nullptr) bounds = blurFilter_->filterBounds(bounds, direction);
    bounds.offset(-dx_, -dy_);
  }
  if (!shadowOnly_) bounds.join(rect);
  return bounds;
}

FragmentProcessor* DropShadowImageFilter::shadowProcessor(const std::shared_ptr<Image>& source,
                                                          const FPArgs& args, const SamplingOptions& sampling,
                                                          SrcRectConstraint constraint,
                                                          const Matrix* uvMatrix) const {
  auto matrix = Matrix::MakeTrans(-dx_, -dy_);
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  FragmentProcessor* shadow = nullptr;
  if (blurFilter_ != nullptr) {
    shadow = blurFilter_->asFragmentProcessor(source, args, sampling, constraint, &matrix);
  } else {
    shadow =
        source->makeFragmentProcessor(args, TileMode::Decal, TileMode::Decal, sampling, constraint, &matrix);
  }
  if (shadow == nullptr) return nullptr;
  auto* allocator = args.context->drawingAllocator();
  auto* colorProcessor = MakeShadowColorProcessor(allocator, color_, source->colorSpace().get());
  return XfermodeFragmentProcessor::Make(allocator, colorProcessor, shadow, BlendMode::SrcIn);
}

FragmentProcessor* DropShadowImageFilter::asFragmentProcessor(std::shared_ptr<Image> source,
                                                              const FPArgs& args,
                                                              const SamplingOptions& sampling,
                                                              SrcRectConstraint constraint,
                                                              const Matrix* uvMatrix) const {
  if (source == nullptr || args.context == nullptr) return nullptr;
  if (!(color_.alpha > 0) && shadowOnly_) return nullptr;
  auto* shadow = shadowProcessor(source, args, sampling, constraint, uvMatrix);
  if (shadowOnly_) return shadow;
  auto* allocator = args.context->drawingAllocator();
  FragmentProcessor* image =
      source->makeFragmentProcessor(args, TileMode::Decal, TileMode::Decal, sampling, constraint, uvMatrix);
  if (image == nullptr) {
    image =
        ConstColorProcessor::Make(allocator, Color::Transparent(), ConstColorProcessor::InputMode::Ignore);
  }
  if (shadow == nullptr) return image;
  return XfermodeFragmentProcessor::Make(allocator, image, shadow, BlendMode::SrcOver);
}

}  // namespace vexa
