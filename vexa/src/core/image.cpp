#include "vexa/src/core/image.h"

#include <cmath>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/buffer_image.h"
#include "vexa/src/core/codec_image.h"
#include "vexa/src/core/filter_image.h"
#include "vexa/src/core/generator_image.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/core/image_cache.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/orient_image.h"
#include "vexa/src/core/rasterized_image.h"
#include "vexa/src/core/scaled_image.h"
#include "vexa/src/core/subset_image.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_proxy_image.h"
#include "vexa/src/gpu/tiled_texture_effect.h"

namespace vexa {
namespace {

// Rounds to the nearest whole number; false when the value is not finite or the result would not
// fit a 32-bit integer.
bool RoundToInt32(float value, float* rounded) {
  if (!std::isfinite(value)) {
    return false;
  }
  double r = std::floor(static_cast<double>(value) + 0.5);
  if (r < static_cast<double>(INT32_MIN) || r > static_cast<double>(INT32_MAX)) {
    return false;
  }
  *rounded = static_cast<float>(r);
  return true;
}

AddressMode ToAddressMode(TileMode tileMode) {
  switch (tileMode) {
    case TileMode::Repeat:
      return AddressMode::Repeat;
    case TileMode::Mirror:
      return AddressMode::MirrorRepeat;
    case TileMode::Decal:
      return AddressMode::ClampToBorder;
    case TileMode::Clamp:
      break;
  }
  return AddressMode::ClampToEdge;
}

}  // namespace

std::shared_ptr<Image> Image::MakeFromFile(const std::string& filePath) {
  if (filePath.empty()) return nullptr;
  auto& cache = ImageCache::Get();
  if (auto image = cache.find(filePath)) return image;
  auto image = MakeFrom(std::shared_ptr<ImageGenerator>(ImageCodec::MakeFrom(filePath)));
  if (image == nullptr) return nullptr;
  cache.insert(filePath, image);
  return image;
}

std::shared_ptr<Image> Image::MakeFrom(std::shared_ptr<ImageGenerator> generator) {
  if (generator == nullptr) return nullptr;
  if (generator->isImageCodec()) {
    auto codec = std::static_pointer_cast<ImageCodec>(generator);
    const auto orientation = codec->orientation();
    const int width = codec->width();
    const int height = codec->height();
    auto image = std::make_shared<CodecImage>(std::move(codec), width, height, false)->makeRasterized();
    return image->makeOriented(orientation);
  }
  return std::make_shared<GeneratorImage>(std::move(generator), false)->makeRasterized();
}

std::shared_ptr<Image> Image::MakeFrom(std::shared_ptr<ImageBuffer> imageBuffer) {
  if (imageBuffer == nullptr) return nullptr;
  return std::make_shared<BufferImage>(std::move(imageBuffer), false)->makeRasterized();
}

std::shared_ptr<Image> Image::MakeFrom(const Bitmap& bitmap) {
  return MakeFrom(bitmap.makeBuffer());
}

std::shared_ptr<Image> Image::MakeFrom(Context* context, const BackendTexture& backendTexture,
                                       ImageOrigin origin, std::shared_ptr<ColorSpace> colorSpace) {
  if (context == nullptr) return nullptr;
  auto proxy = context->proxyProvider()->wrapBackendTexture(backendTexture, origin, false);
  return TextureProxyImage::Make(std::move(proxy), std::move(colorSpace));
}

std::shared_ptr<Image> Image::makeTextureImage(Context* context) const {
  if (context == nullptr) return nullptr;
  TPArgs args;
  args.context = context;
  args.mipmapped = hasMipmaps();
  args.backingFit = BackingFit::Exact;
  auto proxy = lockTextureProxy(args);
  return TextureProxyImage::Make(std::move(proxy), colorSpace());
}

BackendTexture Image::getBackendTexture(Context*, ImageOrigin*) const {
  return {};
}

std::shared_ptr<Image> Image::makeRasterized() const {
  return RasterizedImage::MakeFrom(self(), UniqueKey::Make());
}

std::shared_ptr<Image> Image::onMakeSubset(const Rect& rect) const {
  return SubsetImage::MakeFrom(self(), rect);
}

std::shared_ptr<Image> Image::onMakeOriented(Orientation orientation) const {
  return OrientImage::MakeFrom(self(), orientation);
}

std::shared_ptr<Image> Image::onMakeWithFilter(std::shared_ptr<ImageFilter> filter, Point* offset,
                                               const Rect* clipRect) const {
  return FilterImage::MakeFrom(self(), std::move(filter), offset, clipRect);
}

std::shared_ptr<Image> Image::onMakeScaled(int width, int height, const SamplingOptions& sampling) const {
  return std::make_shared<ScaledImage>(self(), width, height, sampling, hasMipmaps());
}

std::shared_ptr<Image> Image::makeMipmapped(bool enabled) const {
  if (enabled == hasMipmaps()) return self();
  return onMakeMipmapped(enabled);
}

std::shared_ptr<Image> Image::makeSubset(const Rect& rect) const {
  Rect rounded;
  if (!RoundToInt32(rect.left, &rounded.left) || !RoundToInt32(rect.top, &rounded.top) ||
      !RoundToInt32(rect.right, &rounded.right) || !RoundToInt32(rect.bottom, &rounded.bottom)) {
    return nullptr;
  }
  if (rounded.isEmpty()) {
    return nullptr;
  }
  Rect full = bounds();
  if (rounded == full) {
    return self();
  }
  if (!full.contains(rounded)) {
    return nullptr;
  }
  return onMakeSubset(rounded);
}

std::shared_ptr<Image> Image::makeOriented(Orientation orientation) const {
  if (orientation == Orientation::TopLeft) return self();
  return onMakeOriented(orientation);
}

std::shared_ptr<Image> Image::makeWithFilter(std::shared_ptr<ImageFilter> filter, Point* offset,
                                             const Rect* clipRect) const {
  return onMakeWithFilter(std::move(filter), offset, clipRect);
}

std::shared_ptr<Image> Image::makeScaled(int width, int height, const SamplingOptions& sampling) const {
  if (width <= 0 || height <= 0) return nullptr;
  if (width == this->width() && height == this->height()) return self();
  return onMakeScaled(width, height, sampling);
}

std::shared_ptr<Image> Image::makeDecoded(Context* context) const {
  if (isFullyDecoded()) return self();
  auto decoded = onMakeDecoded(context, true);
  return decoded != nullptr ? decoded : self();
}

FragmentProcessor* Image::makeFragmentProcessor(const FPArgs& args, TileMode tileModeX, TileMode tileModeY,
                                                const SamplingOptions& sampling, SrcRectConstraint constraint,
                                                const Matrix* uvMatrix) const {
  SamplingArgs samplingArgs;
  samplingArgs.tileModeX = tileModeX;
  samplingArgs.tileModeY = tileModeY;
  samplingArgs.sampling = sampling;
  samplingArgs.constraint = constraint;
  return asFragmentProcessor(args, samplingArgs, uvMatrix);
}

FragmentProcessor* Image::makeTextureSamplingProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                       const Matrix* uvMatrix) const {
  if (args.context == nullptr) return nullptr;
  const auto tpArgs = TPArgs::Make(args, samplingArgs.sampling.mipmapMode != MipmapMode::None && hasMipmaps(),
                                   BackingFit::Approx);
  return sampleLockedTexture(tpArgs, samplingArgs, uvMatrix);
}

FragmentProcessor* Image::sampleLockedTexture(const TPArgs& lockArgs, const SamplingArgs& samplingArgs,
                                              const Matrix* uvMatrix) const {
  auto proxy = lockTextureProxy(lockArgs);
  if (proxy == nullptr) return nullptr;
  auto matrix = Matrix::MakeScale(static_cast<float>(proxy->width()) / static_cast<float>(width()),
                                  static_cast<float>(proxy->height()) / static_cast<float>(height()));
  SamplingArgs textureSampling = samplingArgs;
  if (textureSampling.subset.has_value()) textureSampling.subset = matrix.mapRect(*textureSampling.subset);
  if (uvMatrix != nullptr) matrix.preConcat(*uvMatrix);
  return MakeTiledTextureProcessor(lockArgs.context, std::move(proxy), textureSampling, matrix,
                                   isAlphaOnly());
}

FragmentProcessor* MakeTiledTextureProcessor(Context* context, std::shared_ptr<TextureProxy> proxy,
                                             const SamplingArgs& samplingArgs, const Matrix& uvMatrix,
                                             bool alphaOnly) {
  if (context == nullptr || proxy == nullptr) return nullptr;
  TextureSamplingArgs args;
  args.minFilterMode = samplingArgs.sampling.filterMode;
  args.magFilterMode = samplingArgs.sampling.filterMode;
  args.mipmapMode = samplingArgs.sampling.mipmapMode;
  args.constraint = static_cast<int32_t>(samplingArgs.constraint);
  args.subset = samplingArgs.subset;
  // A colour texture drawn as an alpha-only image only lends its alpha.
  const bool forceAsMask = alphaOnly && !proxy->isAlphaOnly();
  return TiledTextureEffect::Make(context->drawingAllocator(), std::move(proxy),
                                  ToAddressMode(samplingArgs.tileModeX),
                                  ToAddressMode(samplingArgs.tileModeY), args, uvMatrix, forceAsMask);
}

}  // namespace vexa
