#include "vexa/src/core/rasterized_image.h"

#include <cstring>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

std::shared_ptr<Image> RasterizedImage::MakeFrom(std::shared_ptr<Image> source, UniqueKey uniqueKey) {
  if (source == nullptr) return nullptr;
  return std::make_shared<RasterizedImage>(std::move(source), std::move(uniqueKey));
}

UniqueKey RasterizedImage::textureKey(float scale) const {
  static const uint32_t kMipmapWord = UniqueID::Next();
  auto key = uniqueKey_;
  if (hasMipmaps()) key = UniqueKey::Append(key, &kMipmapWord, 1);
  if (scale < 1.0f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &scale, sizeof(bits));
    key = UniqueKey::Append(key, &bits, 1);
  }
  return key;
}

std::shared_ptr<TextureProxy> RasterizedImage::lockTextureProxy(const TPArgs& args) const {
  if (args.context == nullptr) return nullptr;
  const float scale = source_->hasMipmaps() ? 1.0f : source_->getRasterizedScale(args.drawScale);
  const auto key = textureKey(scale);
  auto* provider = args.context->proxyProvider();
  if (auto proxy = provider->findOrWrapTextureProxy(key)) return proxy;
  TPArgs sourceArgs = args;
  sourceArgs.mipmapped = args.mipmapped || hasMipmaps();
  sourceArgs.backingFit = BackingFit::Exact;
  sourceArgs.drawScale = scale;
  auto proxy = source_->lockTextureProxy(sourceArgs);
  if (proxy != nullptr) provider->assignProxyUniqueKey(proxy, key, args.renderFlags);
  return proxy;
}

FragmentProcessor* RasterizedImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                        const Matrix* uvMatrix) const {
  if (args.context == nullptr) return nullptr;
  const auto tpArgs = TPArgs::Make(args, hasMipmaps(), BackingFit::Exact);
  return sampleLockedTexture(tpArgs, samplingArgs, uvMatrix);
}

std::shared_ptr<Image> RasterizedImage::onMakeDecoded(Context* context, bool tryHardware) const {
  if (context != nullptr) {
    const auto key = textureKey(1.0f);
    if (context->proxyProvider()->findProxy(key) != nullptr ||
        context->resourceCache()->findUniqueResource(key) != nullptr) {
      return nullptr;
    }
  }
  auto decoded = source_->onMakeDecoded(context, tryHardware);
  return decoded != nullptr ? decoded->makeRasterized() : nullptr;
}

std::shared_ptr<Image> RasterizedImage::onMakeMipmapped(bool enabled) const {
  auto source = source_->makeMipmapped(enabled);
  return MakeFrom(std::move(source), uniqueKey_);
}

std::shared_ptr<Image> RasterizedImage::onMakeScaled(int width, int height,
                                                     const SamplingOptions& sampling) const {
  auto scaled = source_->makeScaled(width, height, sampling);
  return scaled != nullptr ? scaled->makeRasterized() : nullptr;
}

}  // namespace vexa
