#pragma once

#include <cstdint>
#include <memory>

namespace vexa {

class ColorSpace;
class ImageBuffer;

// Makes the pixels of an image on demand. Shared and immutable; onMakeBuffer may run on a
// decoding worker when asyncSupport says so.
class ImageGenerator {
 public:
  virtual ~ImageGenerator() = default;

  int width() const { return width_; }
  int height() const { return height_; }
  // Null means sRGB.
  const std::shared_ptr<ColorSpace>& colorSpace() const { return colorSpace_; }

  virtual bool isAlphaOnly() const = 0;
  virtual bool asyncSupport() const { return true; }
  virtual bool isImageCodec() const { return false; }
  // Decodes the whole image into a new buffer; null on failure.
  virtual std::shared_ptr<ImageBuffer> onMakeBuffer(bool tryHardware) const = 0;

 protected:
  ImageGenerator(int width, int height, std::shared_ptr<ColorSpace> colorSpace = nullptr)
      : width_(width), height_(height), colorSpace_(std::move(colorSpace)) {}

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::shared_ptr<ColorSpace> colorSpace_;
};

}  // namespace vexa
