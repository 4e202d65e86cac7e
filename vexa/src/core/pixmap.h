#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_info.h"

namespace vexa {

class Bitmap;
class PixelLock;

// An image description paired with the address of the pixels it describes. Owns no pixel memory:
// over caller memory the caller keeps the pixels alive; over a bitmap the Pixmap holds the
// bitmap's pixel lock (exclusive, for reading and writing alike) for its whole life, so another
// thread locking the same pixels waits until it is destroyed. Used by one thread at a time.
class Pixmap {
 public:
  Pixmap() = default;
  // Read-only view of caller memory; empty for null pixels or an empty info.
  Pixmap(const ImageInfo& info, const void* pixels);
  // Writable view of caller memory.
  Pixmap(const ImageInfo& info, void* pixels);
  // Read view of a bitmap's pixels (locked without copying).
  explicit Pixmap(const Bitmap& bitmap);
  // Writable view of a bitmap's pixels: the bitmap first gets a private copy of its pixels when
  // they are shared.
  explicit Pixmap(Bitmap& bitmap);
  ~Pixmap();

  Pixmap(const Pixmap&) = default;
  Pixmap& operator=(const Pixmap&) = default;

  // Drops what the Pixmap holds (its lock first), then views the bitmap's pixels.
  void reset(const Bitmap& bitmap);
  void reset(Bitmap& bitmap);
  void reset();

  const ImageInfo& info() const { return info_; }
  int width() const { return info_.width(); }
  int height() const { return info_.height(); }
  ColorType colorType() const { return info_.colorType(); }
  AlphaType alphaType() const { return info_.alphaType(); }
  size_t rowBytes() const { return info_.rowBytes(); }
  const std::shared_ptr<ColorSpace>& colorSpace() const { return info_.colorSpace(); }
  bool isEmpty() const { return pixels_ == nullptr || info_.width() <= 0; }
  bool isOpaque() const { return info_.isOpaque(); }
  const void* pixels() const { return pixels_; }
  // Null unless writing is allowed.
  void* writablePixels() const { return writablePixels_; }

  // Converts the part of this Pixmap that overlaps dstInfo placed at (srcX, srcY) into dstPixels
  // (colour type, alpha type and colour space converted). False when an address is missing or
  // nothing overlaps.
  bool readPixels(const ImageInfo& dstInfo, void* dstPixels, int srcX = 0, int srcY = 0) const;
  // The mirror image: srcPixels go into this Pixmap at (dstX, dstY); false without writable pixels.
  bool writePixels(const ImageInfo& srcInfo, const void* srcPixels, int dstX = 0, int dstY = 0);
  // The unpremultiplied colour of pixel (x, y) in `colorSpace` (null = sRGB); transparent black
  // outside the pixmap or without pixels.
  Color getColor(int x, int y, std::shared_ptr<ColorSpace> colorSpace = nullptr) const;

 private:
  void resetToBitmap(const Bitmap& bitmap, bool writable);

  ImageInfo info_;
  const void* pixels_ = nullptr;
  void* writablePixels_ = nullptr;
  std::shared_ptr<PixelLock> pixelLock_;
};

}  // namespace vexa
