#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexa {

class ColorSpace;

enum class ColorType : int32_t {
  Unknown = 0,
  Alpha8 = 1,
  RGBA8888 = 2,
  BGRA8888 = 3,
  RGB565 = 4,  // little-endian word: red in the top five bits, blue in the low five
  Gray8 = 5,
  RGBAHalfFloat = 6,
  RGBA1010102 = 7,  // red in bits 0-9, alpha in bits 30-31
};

enum class AlphaType : int32_t {
  Unknown = 0,
  Opaque = 1,
  Premultiplied = 2,
  Unpremultiplied = 3,
};

// Describes a block of pixels. Made only through Make, which validates; an invalid description
// gives the empty info (every field zero), which callers test with isEmpty().
class ImageInfo {
 public:
  static constexpr int32_t kMaxDimension = 0x1FFFFFFF;

  ImageInfo() = default;

  // rowBytes 0 means tightly packed. Returns the empty info for an unknown colour or alpha type, a
  // colour type without a pixel size, a size outside 1..kMaxDimension or rowBytes below the
  // minimum. RGB565 is forced opaque; Alpha8 is forced premultiplied and drops the colour space.
  static ImageInfo Make(int width, int height, ColorType colorType, AlphaType alphaType, size_t rowBytes = 0,
                        std::shared_ptr<ColorSpace> colorSpace = nullptr);

  static bool IsValidSize(int width, int height);
  // 1, 4, 4, 2, 1, 8, 4 for colour types 1..7; 0 otherwise.
  static int GetBytesPerPixel(ColorType colorType);

  bool isEmpty() const { return width_ <= 0; }
  int width() const { return width_; }
  int height() const { return height_; }
  ColorType colorType() const { return colorType_; }
  AlphaType alphaType() const { return alphaType_; }
  size_t rowBytes() const { return rowBytes_; }
  const std::shared_ptr<ColorSpace>& colorSpace() const { return colorSpace_; }
  int bytesPerPixel() const { return GetBytesPerPixel(colorType_); }
  bool isOpaque() const { return alphaType_ == AlphaType::Opaque; }
  bool isAlphaOnly() const { return colorType_ == ColorType::Alpha8; }
  size_t minRowBytes() const { return static_cast<size_t>(width_) * static_cast<size_t>(bytesPerPixel()); }
  // Bytes spanned by the pixels: every row but the last at rowBytes, the last at minRowBytes.
  size_t byteSize() const;

  // The part of this info inside (x, y, width, height), keeping rowBytes so that it addresses
  // the same memory layout; the empty info when the rectangle misses.
  ImageInfo makeIntersect(int x, int y, int width, int height) const;
  ImageInfo makeWH(int width, int height) const;
  ImageInfo makeColorSpace(std::shared_ptr<ColorSpace> colorSpace) const;
  ImageInfo makeAlphaType(AlphaType alphaType) const;
  ImageInfo makeColorType(ColorType colorType) const;

  // Address of pixel (x, y) with x and y clamped into the info; null for a null base; the base
  // for an empty info.
  const void* computeOffset(const void* pixels, int x, int y) const;
  void* computeOffset(void* pixels, int x, int y) const {
    return const_cast<void*>(computeOffset(static_cast<const void*>(pixels), x, y));
  }

  // Sets the pixel bytes of every row to 0, leaving row padding untouched.
  void clearPixels(void* pixels) const;

 private:
  ImageInfo(int width, int height, ColorType colorType, AlphaType alphaType, size_t rowBytes,
            std::shared_ptr<ColorSpace> colorSpace)
      : width_(width),
        height_(height),
        colorType_(colorType),
        alphaType_(alphaType),
        rowBytes_(rowBytes),
        colorSpace_(std::move(colorSpace)) {}

  int32_t width_ = 0;
  int32_t height_ = 0;
  ColorType colorType_ = ColorType::Unknown;
  AlphaType alphaType_ = AlphaType::Unknown;
  size_t rowBytes_ = 0;
  std::shared_ptr<ColorSpace> colorSpace_;
};

// Converts pixels between two infos (colour type, alpha type, colour space); the destination info
// gives the size. Rows are copied bytewise when nothing but the row layout differs; with flipY the
// source rows are read bottom row first. Source and destination may be the same memory.
void CopyPixels(const ImageInfo& srcInfo, const void* srcPixels, const ImageInfo& dstInfo, void* dstPixels,
                bool flipY = false);

// Half-float bits to float, subnormal halves flushed to signed zero.
float HalfToFloat(uint16_t half);
// Smallest power of two not below n; 0 gives 1 and values above 2^31 wrap to 1.
uint32_t NextPowerOfTwo(uint32_t n);

}  // namespace vexa
