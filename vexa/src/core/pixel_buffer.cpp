#include "vexa/src/core/pixel_buffer.h"

#include <cstdlib>
#include <cstring>

#include "vexa/src/gpu/pixel_format.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {
namespace {

class RasterPixelBuffer final : public PixelBuffer {
 public:
  RasterPixelBuffer(const ImageInfo& info, void* pixels) : PixelBuffer(info), pixels_(pixels) {}
  ~RasterPixelBuffer() override { std::free(pixels_); }

  bool isHardwareBacked() const override { return false; }

 protected:
  void* onLockPixels() const override { return pixels_; }
  void onUnlockPixels() const override {}

 private:
  void* pixels_ = nullptr;
};

}  // namespace

std::shared_ptr<PixelBuffer> PixelBuffer::Make(int width, int height, bool alphaOnly, bool tryHardware,
                                               std::shared_ptr<ColorSpace> colorSpace) {
  if (width <= 0 || height <= 0) return nullptr;
  const auto info = ImageInfo::Make(width, height, alphaOnly ? ColorType::Alpha8 : ColorType::RGBA8888,
                                    AlphaType::Premultiplied, 0, std::move(colorSpace));
  if (info.isEmpty()) return nullptr;
  const size_t rowBytes = info.rowBytes();
  if (rowBytes != 0 && static_cast<size_t>(height) > SIZE_MAX / rowBytes) return nullptr;
  void* pixels = std::malloc(rowBytes * static_cast<size_t>(height));
  if (pixels == nullptr) return nullptr;
  return std::make_shared<RasterPixelBuffer>(info, pixels);
}

std::shared_ptr<TextureView> PixelBuffer::onMakeTexture(Context* context, bool mipmapped) const {
  if (context == nullptr) return nullptr;
  auto* self = const_cast<PixelBuffer*>(this);
  void* pixels = self->lockPixels();
  if (pixels == nullptr) return nullptr;
  auto view = TextureView::MakeFormat(context, width(), height(), pixels, info_.rowBytes(),
                                      ColorTypeToPixelFormat(info_.colorType()), mipmapped);
  self->unlockPixels();
  return view;
}

void PixelBuffer::acquire() const {
  std::unique_lock<std::mutex> lock(mutex_);
  released_.wait(lock, [this] { return !locked_; });
  locked_ = true;
}

void PixelBuffer::release() const {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    locked_ = false;
  }
  released_.notify_one();
}

void* PixelBuffer::lockPixels() {
  acquire();
  void* pixels = onLockPixels();
  if (pixels == nullptr) release();
  return pixels;
}

void PixelBuffer::unlockPixels() {
  onUnlockPixels();
  release();
}

std::shared_ptr<PixelRef> PixelRef::Make(int width, int height, bool alphaOnly, bool tryHardware,
                                         std::shared_ptr<ColorSpace> colorSpace) {
  return Wrap(PixelBuffer::Make(width, height, alphaOnly, tryHardware, std::move(colorSpace)));
}

std::shared_ptr<PixelRef> PixelRef::Wrap(std::shared_ptr<PixelBuffer> buffer) {
  if (buffer == nullptr) return nullptr;
  return std::make_shared<PixelRef>(std::move(buffer));
}

void* PixelRef::lockWritablePixels() {
  void* pixels = pixelBuffer_->lockPixels();
  if (pixels == nullptr) return nullptr;
  if (pixelBuffer_.use_count() == 1) return pixels;
  const ImageInfo& info = pixelBuffer_->info();
  auto copy = PixelBuffer::Make(info.width(), info.height(), pixelBuffer_->isAlphaOnly(),
                                pixelBuffer_->isHardwareBacked(), info.colorSpace());
  void* copyPixels = copy ? copy->lockPixels() : nullptr;
  if (copyPixels == nullptr) {
    pixelBuffer_->unlockPixels();
    return nullptr;
  }
  // Both buffers use the default row bytes of the same width and colour type.
  std::memcpy(copyPixels, pixels, info.rowBytes() * static_cast<size_t>(info.height()));
  pixelBuffer_->unlockPixels();
  pixelBuffer_ = std::move(copy);
  return copyPixels;
}

void PixelRef::unlockPixels() {
  pixelBuffer_->unlockPixels();
}

PixelLock::~PixelLock() {
  if (lockedBuffer_) lockedBuffer_->unlockPixels();
}

std::shared_ptr<PixelLock> LockPixelBuffer(std::shared_ptr<PixelRef> pixelRef, void** pixels) {
  *pixels = nullptr;
  if (pixelRef == nullptr) return nullptr;
  auto buffer = pixelRef->pixelBuffer();
  void* address = buffer->lockPixels();
  if (address == nullptr) return nullptr;
  *pixels = address;
  return std::make_shared<PixelLock>(std::move(pixelRef), std::move(buffer));
}

std::shared_ptr<PixelLock> LockPixelRef(std::shared_ptr<PixelRef> pixelRef, void** pixels) {
  *pixels = nullptr;
  if (pixelRef == nullptr) return nullptr;
  void* address = pixelRef->lockWritablePixels();
  if (address == nullptr) return nullptr;
  *pixels = address;
  auto buffer = pixelRef->pixelBuffer();
  return std::make_shared<PixelLock>(std::move(pixelRef), std::move(buffer));
}

}  // namespace vexa
