#include "vexa/src/core/pixmap.h"

#include <algorithm>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/pixel_buffer.h"

namespace vexa {

Pixmap::Pixmap(const ImageInfo& info, const void* pixels) : info_(info), pixels_(pixels) {
  if (pixels_ == nullptr || info_.width() <= 0) reset();
}

Pixmap::Pixmap(const ImageInfo& info, void* pixels) : info_(info), pixels_(pixels), writablePixels_(pixels) {
  if (pixels_ == nullptr || info_.width() <= 0) reset();
}

Pixmap::Pixmap(const Bitmap& bitmap) {
  resetToBitmap(bitmap, false);
}

Pixmap::Pixmap(Bitmap& bitmap) {
  resetToBitmap(bitmap, true);
}

Pixmap::~Pixmap() {
  // The lock goes first so the bitmap's pixels are unlocked before anything else is released.
  pixelLock_ = nullptr;
}

void Pixmap::reset() {
  pixelLock_ = nullptr;
  pixels_ = nullptr;
  writablePixels_ = nullptr;
  info_ = {};
}

void Pixmap::reset(const Bitmap& bitmap) {
  resetToBitmap(bitmap, false);
}

void Pixmap::reset(Bitmap& bitmap) {
  resetToBitmap(bitmap, true);
}

void Pixmap::resetToBitmap(const Bitmap& bitmap, bool writable) {
  reset();
  void* pixels = nullptr;
  auto pixelRef = bitmap.pixelRef();
  auto lock = writable ? LockPixelRef(pixelRef, &pixels) : LockPixelBuffer(pixelRef, &pixels);
  if (lock == nullptr) return;
  // The info of the buffer actually locked (after a copy on write, the copy's).
  info_ = lock->pixelBuffer()->info();
  pixels_ = pixels;
  writablePixels_ = writable ? pixels : nullptr;
  pixelLock_ = std::move(lock);
}

bool Pixmap::readPixels(const ImageInfo& dstInfo, void* dstPixels, int srcX, int srcY) const {
  if (pixels_ == nullptr || dstPixels == nullptr) return false;
  const ImageInfo dstPart = dstInfo.makeIntersect(-srcX, -srcY, width(), height());
  if (dstPart.isEmpty()) return false;
  const void* src = info_.computeOffset(pixels_, std::max(srcX, 0), std::max(srcY, 0));
  void* dst = dstInfo.computeOffset(dstPixels, std::max(-srcX, 0), std::max(-srcY, 0));
  CopyPixels(info_, src, dstPart, dst);
  return true;
}

bool Pixmap::writePixels(const ImageInfo& srcInfo, const void* srcPixels, int dstX, int dstY) {
  if (writablePixels_ == nullptr || srcPixels == nullptr) return false;
  const ImageInfo srcPart = srcInfo.makeIntersect(-dstX, -dstY, width(), height());
  if (srcPart.isEmpty()) return false;
  const void* src = srcInfo.computeOffset(srcPixels, std::max(-dstX, 0), std::max(-dstY, 0));
  void* dst = info_.computeOffset(writablePixels_, std::max(dstX, 0), std::max(dstY, 0));
  const ImageInfo dstPart = ImageInfo::Make(srcPart.width(), srcPart.height(), info_.colorType(),
                                            info_.alphaType(), info_.rowBytes(), info_.colorSpace());
  CopyPixels(srcPart, src, dstPart, dst);
  return true;
}

Color Pixmap::getColor(int x, int y, std::shared_ptr<ColorSpace> colorSpace) const {
  uint16_t halves[4] = {};
  const auto info =
      ImageInfo::Make(1, 1, ColorType::RGBAHalfFloat, AlphaType::Unpremultiplied, 8, std::move(colorSpace));
  if (!readPixels(info, halves, x, y)) return Color::Transparent();
  return {HalfToFloat(halves[0]), HalfToFloat(halves[1]), HalfToFloat(halves[2]), HalfToFloat(halves[3])};
}

}  // namespace vexa
