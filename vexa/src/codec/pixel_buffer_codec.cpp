#include "vexa/src/codec/pixel_buffer_codec.h"

#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {

std::shared_ptr<PixelBufferCodec> PixelBufferCodec::Make(std::shared_ptr<PixelBuffer> buffer) {
  if (buffer == nullptr) return nullptr;
  return std::make_shared<PixelBufferCodec>(std::move(buffer));
}

PixelBufferCodec::PixelBufferCodec(std::shared_ptr<PixelBuffer> buffer)
    : ImageCodec(buffer->width(), buffer->height(), Orientation::TopLeft, buffer->colorSpace()),
      buffer_(std::move(buffer)) {}

bool PixelBufferCodec::isAlphaOnly() const {
  return buffer_->isAlphaOnly();
}

bool PixelBufferCodec::onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const {
  void* pixels = buffer_->lockPixels();
  if (pixels == nullptr) return false;
  const auto dstInfo =
      ImageInfo::Make(width(), height(), colorType, alphaType, dstRowBytes, std::move(dstColorSpace));
  const bool ok = Pixmap(buffer_->info(), static_cast<const void*>(pixels)).readPixels(dstInfo, dstPixels);
  buffer_->unlockPixels();
  return ok;
}

}  // namespace vexa
