#pragma once

#include <memory>

#include "vexa/src/core/image_info.h"

namespace vexa {

class Data;
class ImageBuffer;
class PixelRef;
enum class EncodedFormat : int32_t;

// CPU pixels of known size and format. Copies share one pixel holder (and so see each other's
// writes); an image made from the bitmap keeps the buffer of that moment, because writing first
// replaces a shared buffer by a private copy. Not locked against concurrent use: one thread at a
// time per bitmap.
class Bitmap {
 public:
  Bitmap() = default;
  // Starts empty and calls allocPixels.
  Bitmap(int width, int height, bool alphaOnly = false, bool tryHardware = true,
         std::shared_ptr<ColorSpace> colorSpace = nullptr);
  Bitmap(const Bitmap& other) = default;
  Bitmap(Bitmap&& other) noexcept;
  Bitmap& operator=(const Bitmap& other);
  Bitmap& operator=(Bitmap&& other) noexcept;

  // New pixels: Alpha8 when alpha-only, else RGBA8888, premultiplied, tightly packed. On
  // failure the bitmap loses its pixels, keeps its previous info and returns false.
  bool allocPixels(int width, int height, bool alphaOnly = false, bool tryHardware = true,
                   std::shared_ptr<ColorSpace> colorSpace = nullptr);

  const ImageInfo& info() const { return info_; }
  int width() const { return info_.width(); }
  int height() const { return info_.height(); }
  ColorType colorType() const { return info_.colorType(); }
  AlphaType alphaType() const { return info_.alphaType(); }
  size_t rowBytes() const { return info_.rowBytes(); }
  const std::shared_ptr<ColorSpace>& colorSpace() const { return info_.colorSpace(); }
  bool isEmpty() const { return pixelRef_ == nullptr; }
  bool isAlphaOnly() const { return info_.colorType() == ColorType::Alpha8; }
  const std::shared_ptr<PixelRef>& pixelRef() const { return pixelRef_; }

  // Writable pixels (copied first when shared), or null without pixels. Pair with unlockPixels.
  void* lockPixels();
  void unlockPixels();

  // PNG, JPEG or WebP bytes; null for an empty bitmap or an unknown format.
  std::shared_ptr<Data> encode(EncodedFormat format, int quality = 100) const;
  // The current pixel buffer, shared; null without pixels.
  std::shared_ptr<ImageBuffer> makeBuffer() const;

 private:
  ImageInfo info_;
  std::shared_ptr<PixelRef> pixelRef_;
};

}  // namespace vexa
