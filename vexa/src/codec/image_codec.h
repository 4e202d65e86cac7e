#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vexa/src/core/image_generator.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/isize.h"
#include "vexa/src/core/orientation.h"

namespace vexa {

class Data;
class Pixmap;

enum class EncodedFormat : int32_t {
  JPEG = 0,
  PNG = 1,
  WEBP = 2,
};

// A generator over encoded image data. Codecs are immutable after creation and keep no decoder
// state between calls, so one codec may be decoded from several threads at once.
class ImageCodec : public ImageGenerator {
 public:
  // Largest width x height a codec accepts (the WebP demuxer's own limit): a header that claims
  // more makes no codec instead of a multi-gigabyte allocation at decode time.
  static constexpr int64_t kMaxPixelCount = int64_t{1} << 29;

  // By signature (WebP, PNG, JPEG), then the native codec. Path codecs are shared through a
  // process-wide cache while any user holds them. Null when nothing decodes the input or its size
  // is out of range.
  static std::shared_ptr<ImageCodec> MakeFrom(const std::string& filePath);
  static std::shared_ptr<ImageCodec> MakeFrom(std::shared_ptr<Data> imageBytes);
  // The system decoder (GIF, BMP, TIFF and others, see native_codec.h).
  static std::shared_ptr<ImageCodec> MakeNativeCodec(const std::string& filePath);
  static std::shared_ptr<ImageCodec> MakeNativeCodec(std::shared_ptr<Data> imageBytes);

  // Encodes as JPEG, PNG or WebP; quality is clamped to 0..100 (PNG ignores it). Null for an
  // empty pixmap, an unknown format or a failed encoding.
  static std::shared_ptr<Data> Encode(const Pixmap& pixmap, EncodedFormat format, int quality);

  // Both sizes in 1..kMaxDimension and their product within kMaxPixelCount.
  static bool IsValidCodecSize(int width, int height);

  Orientation orientation() const { return orientation_; }
  bool isImageCodec() const override { return true; }

  // The size of a decode at `scale`, each side rounded to nearest.
  virtual ISize getScaledDimensions(float scale) const;
  // Decodes into a destination of the codec's size or smaller (box-filtered); false for a larger
  // destination or any failure.
  virtual bool readPixels(const ImageInfo& dstInfo, void* dstPixels) const;
  // Decodes the whole image at its encoded size into the destination layout.
  virtual bool onReadPixels(ColorType colorType, AlphaType alphaType, size_t dstRowBytes,
                            std::shared_ptr<ColorSpace> dstColorSpace, void* dstPixels) const = 0;
  // The encoded bytes, when the codec can give them.
  virtual std::shared_ptr<Data> getEncodedData() const { return nullptr; }

  std::shared_ptr<ImageBuffer> onMakeBuffer(bool tryHardware) const override;

 protected:
  ImageCodec(int width, int height, Orientation orientation, std::shared_ptr<ColorSpace> colorSpace)
      : ImageGenerator(width, height, std::move(colorSpace)), orientation_(orientation) {}

 private:
  Orientation orientation_ = Orientation::TopLeft;
};

// Process-wide map from file path to the codec made from it, holding weak references only.
class CodecCache {
 public:
  static constexpr size_t kPurgeThreshold = 50;

  // The live codec of the path, or null (a dead entry met here is erased, and every dead entry
  // once the map holds more than `purgeThreshold` entries).
  static std::shared_ptr<ImageCodec> find(const std::string& path, size_t purgeThreshold = kPurgeThreshold);
  // Replaces the path's entry. Dead entries are swept when the map has grown past the threshold,
  // so paths that are never looked up again cannot make it grow without bound.
  static void add(const std::string& path, const std::shared_ptr<ImageCodec>& codec);
  // Entries currently held, dead ones included.
  static size_t size();
};

}  // namespace vexa
