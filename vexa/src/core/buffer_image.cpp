#include "vexa/src/core/buffer_image.h"

#include "vexa/src/codec/pixel_buffer_codec.h"
#include "vexa/src/core/codec_image.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/scaled_generator.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/proxy_provider.h"

namespace vexa {

BufferImage::BufferImage(std::shared_ptr<ImageBuffer> imageBuffer, bool mipmapped)
    : imageBuffer_(std::move(imageBuffer)), colorSpace_(imageBuffer_->colorSpace()), mipmapped_(mipmapped) {}

int32_t BufferImage::width() const {
  return imageBuffer_->width();
}

int32_t BufferImage::height() const {
  return imageBuffer_->height();
}

bool BufferImage::isAlphaOnly() const {
  return imageBuffer_->isAlphaOnly();
}

float BufferImage::getRasterizedScale(float drawScale) const {
  return imageBuffer_->isPixelBuffer() ? GetDecodeScale(drawScale) : 1.0f;
}

std::shared_ptr<TextureProxy> BufferImage::lockTextureProxy(const TPArgs& args) const {
  if (args.context == nullptr) return nullptr;
  auto* provider = args.context->proxyProvider();
  if (imageBuffer_->isPixelBuffer()) {
    auto codec = PixelBufferCodec::Make(std::static_pointer_cast<PixelBuffer>(imageBuffer_));
    const auto size = codec->getScaledDimensions(args.drawScale);
    if (size.width < width() && size.height < height()) {
      if (auto scaled = ScaledGenerator::Make(std::move(codec), size.width, size.height)) {
        return provider->createTextureProxy(std::shared_ptr<ImageGenerator>(std::move(scaled)),
                                            args.mipmapped, args.renderFlags);
      }
    }
  }
  return provider->createTextureProxy(imageBuffer_, args.mipmapped);
}

FragmentProcessor* BufferImage::asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                                    const Matrix* uvMatrix) const {
  return makeTextureSamplingProcessor(args, samplingArgs, uvMatrix);
}

std::shared_ptr<Image> BufferImage::onMakeMipmapped(bool enabled) const {
  return std::make_shared<BufferImage>(imageBuffer_, enabled);
}

std::shared_ptr<Image> BufferImage::onMakeScaled(int width, int height,
                                                 const SamplingOptions& sampling) const {
  if (imageBuffer_->isPixelBuffer() && width < this->width() && height < this->height()) {
    auto codec = PixelBufferCodec::Make(std::static_pointer_cast<PixelBuffer>(imageBuffer_));
    return std::make_shared<CodecImage>(std::move(codec), width, height, mipmapped_);
  }
  return Image::onMakeScaled(width, height, sampling);
}

}  // namespace vexa
