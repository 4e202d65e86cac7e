#pragma once

#include <memory>
#include <string>

#include "vexa/src/codec/image_codec.h"

namespace vexa {

// The system decoder for every format the dedicated codecs do not take: GIF (first frame, over
// giflib), TIFF (first directory, over libtiff, with its orientation tag and ICC profile) and BMP
// (uncompressed, bit-field and run-length forms, with an embedded V5 profile). Like the other
// codecs it keeps no decoder between calls: each decode reads the file or the bytes again.
class NativeCodec : public ImageCodec {
 public:
  enum class Format { GIF, TIFF, BMP };

  static std::shared_ptr<ImageCodec> MakeFrom(const std::string& filePath);
  static std::shared_ptr<ImageCodec> MakeFrom(std::shared_ptr<Data> imageBytes);

  bool isAlphaOnly() const override { return false; }
  // RGBA8888, BGRA8888, Alpha8 and Gray8 (the grey level, also as alpha) are written
  // straight when no colour conversion is needed; other destinations go through a BGRA8888
  // temporary and a conversion.
  bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const override;

  NativeCodec(int width, int height, Orientation orientation, std::shared_ptr<ColorSpace> colorSpace,
              Format format, std::string filePath, std::shared_ptr<Data> data)
      : ImageCodec(width, height, orientation, std::move(colorSpace)),
        format_(format),
        filePath_(std::move(filePath)),
        data_(std::move(data)) {}

  Format format() const { return format_; }

 private:
  bool copyFrame(ColorType colorType, AlphaType alphaType, size_t rowBytes, void* pixels) const;

  Format format_;
  std::string filePath_;
  std::shared_ptr<Data> data_;
};

}  // namespace vexa
