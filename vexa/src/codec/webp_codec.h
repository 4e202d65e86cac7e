#pragma once

#include <memory>
#include <string>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/gpu/webp_image_info.h"

namespace vexa {

// WebP over libwebp with its mux and demux libraries. A codec made from a path keeps only the
// path and reads the file again for every decode.
class WebpCodec : public ImageCodec {
 public:
  // "RIFF", four size bytes, "WEBP", "VP": at least 14 bytes.
  static bool IsWebp(const std::shared_ptr<Data>& data);
  static std::shared_ptr<ImageCodec> MakeFrom(const std::string& filePath);
  static std::shared_ptr<ImageCodec> MakeFrom(std::shared_ptr<Data> imageBytes);
  // Quality 100 is lossless and keeps the colour under transparent pixels; lower qualities are
  // lossy. A pixmap with a colour space gets its profile as an ICCP chunk. Null on failure.
  static std::shared_ptr<Data> Encode(const Pixmap& pixmap, int quality);

  // Walks the RIFF chunks of a file: size from the first of VP8, VP8L or VP8X, orientation from
  // EXIF, colour space from ICCP (none without one).
  static WebpImageInfo ReadImageInfo(const std::string& path);
  // The same through libwebp's demuxer (partial data allowed); refuses a canvas of 2^29 pixels or
  // more and always reports a colour space (sRGB without ICCP).
  static WebpImageInfo ReadImageInfoFromData(const void* bytes, size_t length);

  bool isAlphaOnly() const override { return false; }
  bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                    std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const override;
  std::shared_ptr<Data> getEncodedData() const override;

  WebpCodec(const WebpImageInfo& info, std::shared_ptr<Data> data, std::string path)
      : ImageCodec(info.width, info.height, static_cast<Orientation>(info.orientation), info.colorSpace),
        data_(std::move(data)),
        path_(std::move(path)) {}

 private:
  std::shared_ptr<Data> data_;
  std::string path_;
};

}  // namespace vexa
