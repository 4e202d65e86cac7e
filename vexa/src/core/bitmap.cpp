#include "vexa/src/core/bitmap.h"

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/pixmap.h"

namespace vexa {

Bitmap::Bitmap(int width, int height, bool alphaOnly, bool tryHardware,
               std::shared_ptr<ColorSpace> colorSpace) {
  allocPixels(width, height, alphaOnly, tryHardware, std::move(colorSpace));
}

Bitmap::Bitmap(Bitmap&& other) noexcept : info_(other.info_), pixelRef_(std::move(other.pixelRef_)) {}

Bitmap& Bitmap::operator=(const Bitmap& other) {
  if (this != &other) {
    info_ = other.info_;
    pixelRef_ = other.pixelRef_;
  }
  return *this;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept {
  if (this != &other) {
    info_ = other.info_;
    pixelRef_ = std::move(other.pixelRef_);
  }
  return *this;
}

bool Bitmap::allocPixels(int width, int height, bool alphaOnly, bool tryHardware,
                         std::shared_ptr<ColorSpace> colorSpace) {
  pixelRef_ = PixelRef::Make(width, height, alphaOnly, tryHardware, std::move(colorSpace));
  if (pixelRef_ == nullptr) return false;
  info_ = pixelRef_->info();
  return true;
}

void* Bitmap::lockPixels() {
  if (pixelRef_ == nullptr) return nullptr;
  return pixelRef_->lockWritablePixels();
}

void Bitmap::unlockPixels() {
  if (pixelRef_ != nullptr) pixelRef_->unlockPixels();
}

std::shared_ptr<Data> Bitmap::encode(EncodedFormat format, int quality) const {
  Pixmap pixmap(*this);
  return ImageCodec::Encode(pixmap, format, quality);
}

std::shared_ptr<ImageBuffer> Bitmap::makeBuffer() const {
  if (pixelRef_ == nullptr) return nullptr;
  return pixelRef_->pixelBuffer();
}

}  // namespace vexa
