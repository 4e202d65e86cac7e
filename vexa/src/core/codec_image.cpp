#include "vexa/src/core/codec_image.h"

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/scaled_generator.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"

namespace vexa {

CodecImage::CodecImage(std::shared_ptr<ImageCodec> codec, int width, int height, bool mipmapped)
    : GeneratorImage(std::move(codec), mipmapped), width_(width), height_(height) {}

std::shared_ptr<ImageCodec> CodecImage::codec() const {
  return std::static_pointer_cast<ImageCodec>(generator_);
}

std::shared_ptr<TextureProxy> CodecImage::lockTextureProxy(const TPArgs& args) const {
  if (args.context == nullptr) return nullptr;
  auto imageCodec = codec();
  const float scale = static_cast<float>(width_) * args.drawScale / static_cast<float>(imageCodec->width());
  const auto size = imageCodec->getScaledDimensions(scale);
  std::shared_ptr<ImageGenerator> generator = imageCodec;
  if (size.width < imageCodec->width() && size.height < imageCodec->height()) {
    if (auto scaled = ScaledGenerator::Make(imageCodec, size.width, size.height))
      generator = std::move(scaled);
  }
  return args.context->proxyProvider()->createTextureProxy(std::move(generator), args.mipmapped,
                                                           args.renderFlags);
}

float CodecImage::getRasterizedScale(float drawScale) const {
  return GetDecodeScale(drawScale);
}

std::shared_ptr<Image> CodecImage::onMakeMipmapped(bool enabled) const {
  return std::make_shared<CodecImage>(codec(), width_, height_, enabled);
}

std::shared_ptr<Image> CodecImage::onMakeScaled(int width, int height,
                                                const SamplingOptions& sampling) const {
  if (width <= generator_->width() && height <= generator_->height()) {
    return std::make_shared<CodecImage>(codec(), width, height, mipmapped_);
  }
  return Image::onMakeScaled(width, height, sampling);
}

}  // namespace vexa
