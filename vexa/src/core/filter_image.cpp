#include "vexa/src/core/filter_image.h"

#include "vexa/src/core/compose_image_filter.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/saturate.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {
namespace {

// The filter's output over `rect`, rounded out and limited to the clip. False when it is empty,
// misses the clip or is not a whole 32-bit rectangle.
bool OutputBounds(const ImageFilter& filter, const Rect& rect, const Rect* clipRect, Rect* bounds) {
  Rect output = filter.filterBounds(rect);
  if (!RoundOutToInt32(&output) || output.isEmpty()) return false;
  if (!FitsInt32(static_cast<double>(output.width())) || !FitsInt32(static_cast<double>(output.height()))) {
    return false;
  }
  if (clipRect != nullptr) {
    if (!output.intersect(*clipRect)) return false;
    if (!RoundOutToInt32(&output)) return false;
  }
  *bounds = output;
  return true;
}

}  // namespace

std::shared_ptr<Image> FilterImage::MakeFrom(std::shared_ptr<Image> source,
                                             std::shared_ptr<ImageFilter> filter, Point* offset,
                                             const Rect* clipRect) {
  if (source == nullptr) return nullptr;
  if (filter == nullptr) return source;
  Rect bounds;
  if (!OutputBounds(*filter, source->bounds(), clipRect, &bounds)) return nullptr;
  if (offset != nullptr) *offset = {bounds.left, bounds.top};
  return std::make_shared<FilterImage>(std::move(source), bounds, std::move(filter));
}

std::shared_ptr<Image> FilterImage::onMakeSubset(const Rect& rect) const {
  return std::make_shared<FilterImage>(source_, rect.makeOffset(bounds_.left, bounds_.top), filter_);
}

std::shared_ptr<Image> FilterImage::onCloneWith(std::shared_ptr<Image> source) const {
  return std::make_shared<FilterImage>(std::move(source), bounds_, filter_);
}

std::shared_ptr<Image> FilterImage::onMakeScaled(int width, int height,
                                                 const SamplingOptions& sampling) const {
  return Image::onMakeScaled(width, height, sampling);
}

std::shared_ptr<Image> FilterImage::onMakeWithFilter(std::shared_ptr<ImageFilter> filter, Point* offset,
                                                     const Rect* clipRect) const {
  if (filter == nullptr) return nullptr;
  if (filter_->filterBounds(source_->bounds()) == bounds_) {
    Rect output;
    if (!OutputBounds(*filter, bounds(), nullptr, &output)) return nullptr;
    bool clipped = false;
    if (clipRect != nullptr) {
      const Rect unclipped = output;
      if (!output.intersect(*clipRect) || !RoundOutToInt32(&output)) return nullptr;
      clipped = !(output == unclipped);
    }
    if (offset != nullptr) *offset = {output.left, output.top};
    if (clipped) return std::make_shared<FilterImage>(self(), output, std::move(filter));
    auto composed = ComposeImageFilter::Make(filter_, std::move(filter));
    return std::make_shared<FilterImage>(source_, output.makeOffset(bounds_.left, bounds_.top),
                                         std::move(composed));
  }
  return MakeFrom(self(), std::move(filter), offset, clipRect);
}

std::shared_ptr<TextureProxy> FilterImage::lockTextureProxy(const TPArgs& args) const {
  return filter_->lockTextureProxy(source_, bounds_, args);
}

FragmentProcessor* FilterImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                    const Matrix* uvMatrix) const {
  const auto matrix = concatUVMatrix(uvMatrix);
  const Rect area = neededArea(args, matrix);
  Rect clip = bounds_;
  if (!clip.intersect(area)) return nullptr;
  Rect dstBounds;
  if (!filter_->applyCropRect(source_->bounds(), &dstBounds, &clip)) return nullptr;
  if (dstBounds.contains(area)) {
    return filter_->asFragmentProcessor(source_, args, samplingArgs.sampling, samplingArgs.constraint,
                                        matrix.has_value() ? &*matrix : nullptr);
  }
  const auto tpArgs =
      TPArgs::Make(args, samplingArgs.sampling.mipmapMode != MipmapMode::None && source_->hasMipmaps(),
                   BackingFit::Approx);
  auto proxy = filter_->lockTextureProxy(source_, dstBounds, tpArgs);
  if (proxy == nullptr) return nullptr;
  auto textureMatrix = Matrix::MakeTrans(-dstBounds.left, -dstBounds.top);
  textureMatrix.postScale(static_cast<float>(proxy->width()) / dstBounds.width(),
                          static_cast<float>(proxy->height()) / dstBounds.height());
  if (matrix.has_value()) textureMatrix.preConcat(*matrix);
  return MakeTiledTextureProcessor(args.context, std::move(proxy), samplingArgs, textureMatrix,
                                   source_->isAlphaOnly());
}

}  // namespace vexa
