#pragma once

#include <memory>
#include <string>

#include "vexa/src/codec/image_codec.h"

namespace vexa {

// PNG over libpng. Every operation opens the file or block again with fresh libpng state, so a
// codec may be decoded from several threads at once. The orientation is always TopLeft.
class PngCodec : public ImageCodec {
 public:
  // The eight-byte PNG signature.
  static bool IsPng(const std::shared_ptr<Data>& data);
  static std::shared_ptr<ImageCodec> MakeFrom(const std::string& filePath);
  static std::shared_ptr<ImageCodec> MakeFrom(std::shared_ptr<Data> imageBytes);
  // A complete PNG: Alpha8 as grey-with-alpha with sBIT (1 grey bit, 8 alpha bits), everything
  // else as unpremultiplied 8-bit RGBA with the colour space's profile as iCCP "VEXA" when the
  // pixmap has a colour space. Null on failure.
  static std::shared_ptr<Data> Encode(const Pixmap& pixmap);

  bool isAlphaOnly() const override { return alphaOnly_; }
  bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const override;
  std::shared_ptr<Data> getEncodedData() const override;

  PngCodec(int width, int height, std::shared_ptr<ColorSpace> colorSpace, bool alphaOnly,
           std::shared_ptr<Data> data, std::string path)
      : ImageCodec(width, height, Orientation::TopLeft, std::move(colorSpace)),
        alphaOnly_(alphaOnly),
        data_(std::move(data)),
        path_(std::move(path)) {}

 private:
  bool alphaOnly_ = false;
  std::shared_ptr<Data> data_;
  std::string path_;
};

}  // namespace vexa
