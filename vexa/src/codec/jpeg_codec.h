#pragma once

#include <memory>
#include <string>

#include "vexa/src/codec/image_codec.h"

namespace vexa {

// JPEG over libjpeg-turbo (interface 62). Decodes at k/8 DCT scales when the destination matches
// one, converts CMYK and YCCK to RGB (through the embedded profile when there is one), and
// reports the EXIF orientation. Library errors end the operation, never the process.
class JpegCodec : public ImageCodec {
 public:
  // Bytes FF D8 FF.
  static bool IsJpeg(const std::shared_ptr<Data>& data);
  static std::shared_ptr<ImageCodec> MakeFrom(const std::string& filePath);
  static std::shared_ptr<ImageCodec> MakeFrom(std::shared_ptr<Data> imageBytes);
  // Baseline JPEG with optimised Huffman tables and the colour space's profile in APP2 markers.
  static std::shared_ptr<Data> Encode(const Pixmap& pixmap, int quality);

  bool isAlphaOnly() const override { return false; }
  // k/8 scales give the DCT output size ((size x k + 7) / 8); other scales the generic rounding.
  ISize getScaledDimensions(float scale) const override;
  // Decodes straight at the first k/8 scale whose size equals the destination's.
  bool readPixels(const ImageInfo& dstInfo, void* dstPixels) const override;
  bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const override;
  bool readScaledPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes, void* dstPixels,
                        int scaleNumerator, std::shared_ptr<ColorSpace> dstColorSpace) const;
  std::shared_ptr<Data> getEncodedData() const override;

  JpegCodec(int width, int height, Orientation orientation, std::shared_ptr<ColorSpace> colorSpace,
            std::shared_ptr<Data> data, std::string path)
      : ImageCodec(width, height, orientation, std::move(colorSpace)),
        data_(std::move(data)),
        path_(std::move(path)) {}

 private:
  std::shared_ptr<Data> data_;
  std::string path_;
};

}  // namespace vexa
