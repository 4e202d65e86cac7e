#include "vexa/src/codec/image_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "vexa/src/codec/codec_memory_p.h"
#include "vexa/src/codec/jpeg_codec.h"
#include "vexa/src/codec/native_codec.h"
#include "vexa/src/codec/png_codec.h"
#include "vexa/src/codec/webp_codec.h"
#include "vexa/src/core/box_filter_downsample.h"
#include "vexa/src/core/buffer.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/core/pixmap.h"
#include "vexa/src/core/stream.h"

namespace vexa {
namespace {

constexpr size_t kSniffBytes = 14;

struct Fnv1a64 {
  size_t operator()(const std::string& text) const {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
      hash ^= c;
      hash *= 0x100000001b3ull;
    }
    return static_cast<size_t>(hash);
  }
};

struct CodecCacheState {
  std::mutex mutex;
  std::unordered_map<std::string, std::weak_ptr<ImageCodec>, Fnv1a64> entries;

  CodecCacheState() : entries(8) { entries.max_load_factor(1.0f); }

  void sweepExpired() {
    for (auto it = entries.begin(); it != entries.end();) {
      it = it->second.expired() ? entries.erase(it) : std::next(it);
    }
  }
};

CodecCacheState& cacheState() {
  static CodecCacheState* state = new CodecCacheState();
  return *state;
}

size_t alignTo16(size_t value) {
  return (value + 15) / 16 * 16;
}

std::shared_ptr<ImageCodec> checkedSize(std::shared_ptr<ImageCodec> codec) {
  if (codec == nullptr || !ImageCodec::IsValidCodecSize(codec->width(), codec->height())) return nullptr;
  return codec;
}

}  // namespace

bool ImageCodec::IsValidCodecSize(int width, int height) {
  if (!ImageInfo::IsValidSize(width, height)) return false;
  return static_cast<int64_t>(width) * static_cast<int64_t>(height) <= kMaxPixelCount;
}

std::shared_ptr<ImageCodec> CodecCache::find(const std::string& path, size_t purgeThreshold) {
  CodecCacheState& state = cacheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  auto it = state.entries.find(path);
  if (it == state.entries.end()) return nullptr;
  if (auto codec = it->second.lock()) return codec;
  state.entries.erase(it);
  if (state.entries.size() > purgeThreshold) state.sweepExpired();
  return nullptr;
}

void CodecCache::add(const std::string& path, const std::shared_ptr<ImageCodec>& codec) {
  CodecCacheState& state = cacheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  state.entries[path] = codec;
  if (state.entries.size() > kPurgeThreshold) state.sweepExpired();
}

size_t CodecCache::size() {
  CodecCacheState& state = cacheState();
  std::lock_guard<std::mutex> lock(state.mutex);
  return state.entries.size();
}

std::shared_ptr<ImageCodec> ImageCodec::MakeFrom(const std::string& filePath) {
  if (filePath.empty()) return nullptr;
  if (auto cached = CodecCache::find(filePath)) return cached;
  std::shared_ptr<ImageCodec> codec;
  {
    auto stream = Stream::MakeFromFile(filePath);
    if (stream != nullptr && stream->size() > kSniffBytes) {
      Buffer buffer(kSniffBytes);
      if (!buffer.isEmpty() && stream->read(buffer.data(), kSniffBytes) == kSniffBytes) {
        auto header = buffer.release();
        if (WebpCodec::IsWebp(header)) codec = WebpCodec::MakeFrom(filePath);
        if (codec == nullptr && PngCodec::IsPng(header)) codec = PngCodec::MakeFrom(filePath);
        if (codec == nullptr && JpegCodec::IsJpeg(header)) codec = JpegCodec::MakeFrom(filePath);
      }
    }
  }
  if (codec == nullptr) codec = MakeNativeCodec(filePath);
  codec = checkedSize(std::move(codec));
  if (codec == nullptr) return nullptr;
  CodecCache::add(filePath, codec);
  return codec;
}

std::shared_ptr<ImageCodec> ImageCodec::MakeFrom(std::shared_ptr<Data> imageBytes) {
  if (imageBytes == nullptr || imageBytes->empty()) return nullptr;
  std::shared_ptr<ImageCodec> codec;
  if (WebpCodec::IsWebp(imageBytes)) codec = WebpCodec::MakeFrom(imageBytes);
  if (codec == nullptr && PngCodec::IsPng(imageBytes)) codec = PngCodec::MakeFrom(imageBytes);
  if (codec == nullptr && JpegCodec::IsJpeg(imageBytes)) codec = JpegCodec::MakeFrom(imageBytes);
  if (codec == nullptr) codec = MakeNativeCodec(imageBytes);
  return checkedSize(std::move(codec));
}

std::shared_ptr<ImageCodec> ImageCodec::MakeNativeCodec(const std::string& filePath) {
  return NativeCodec::MakeFrom(filePath);
}

std::shared_ptr<ImageCodec> ImageCodec::MakeNativeCodec(std::shared_ptr<Data> imageBytes) {
  return NativeCodec::MakeFrom(std::move(imageBytes));
}

std::shared_ptr<Data> ImageCodec::Encode(const Pixmap& pixmap, EncodedFormat format, int quality) {
  if (pixmap.width() <= 0 || pixmap.pixels() == nullptr) return nullptr;
  quality = std::clamp(quality, 0, 100);
  switch (format) {
    case EncodedFormat::WEBP:
      return WebpCodec::Encode(pixmap, quality);
    case EncodedFormat::PNG:
      return PngCodec::Encode(pixmap);
    case EncodedFormat::JPEG:
      return JpegCodec::Encode(pixmap, quality);
  }
  return nullptr;
}

ISize ImageCodec::getScaledDimensions(float scale) const {
  static constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  auto scaled = [scale](int size) {
    const float value = std::round(static_cast<float>(size) * scale);
    if (!(value == value)) return 0;
    return static_cast<int32_t>(std::clamp(value, -kLimit, kLimit));
  };
  return ISize::Make(scaled(width()), scaled(height()));
}

bool ImageCodec::readPixels(const ImageInfo& dstInfo, void* dstPixels) const {
  if (dstInfo.isEmpty() || dstPixels == nullptr) return false;
  if (dstInfo.width() > width() || dstInfo.height() > height()) return false;
  if (dstInfo.width() == width() && dstInfo.height() == height()) {
    return onReadPixels(dstInfo.colorType(), dstInfo.alphaType(), dstInfo.rowBytes(), dstInfo.colorSpace(),
                        dstPixels);
  }
  const ColorType dstType = dstInfo.colorType();
  const bool direct = dstType == ColorType::Alpha8 || dstType == ColorType::RGBA8888 ||
                      dstType == ColorType::BGRA8888 || dstType == ColorType::Gray8;
  const ColorType decodeType = direct ? dstType : ColorType::RGBA8888;

  ImageInfo targetInfo = dstInfo;
  void* target = dstPixels;
  MallocBlock temporary;
  if (!direct) {
    const size_t rowBytes = alignTo16(static_cast<size_t>(dstInfo.width()) * 4);
    targetInfo = ImageInfo::Make(dstInfo.width(), dstInfo.height(), ColorType::RGBA8888, dstInfo.alphaType(),
                                 rowBytes, dstInfo.colorSpace());
    if (targetInfo.isEmpty()) return false;
    temporary.reset(std::malloc(rowBytes * static_cast<size_t>(dstInfo.height())));
    if (temporary == nullptr) return false;
    target = temporary.get();
  }
  const size_t decodeRowBytes =
      alignTo16(static_cast<size_t>(ImageInfo::GetBytesPerPixel(decodeType)) * static_cast<size_t>(width()));
  // The downsampler addresses rows with 32-bit strides.
  if (decodeRowBytes > INT32_MAX || targetInfo.rowBytes() > INT32_MAX) return false;
  MallocBlock full(std::malloc(decodeRowBytes * static_cast<size_t>(height())));
  if (full == nullptr) return false;
  if (!onReadPixels(decodeType, dstInfo.alphaType(), decodeRowBytes, dstInfo.colorSpace(), full.get())) {
    return false;
  }
  const bool singleChannel = decodeType == ColorType::Alpha8 || decodeType == ColorType::Gray8;
  BoxFilterDownsample(full.get(), {width(), height(), static_cast<int32_t>(decodeRowBytes)}, target,
                      {targetInfo.width(), targetInfo.height(), static_cast<int32_t>(targetInfo.rowBytes())},
                      singleChannel);
  if (temporary != nullptr) {
    return Pixmap(targetInfo, static_cast<const void*>(temporary.get())).readPixels(dstInfo, dstPixels);
  }
  return true;
}

std::shared_ptr<ImageBuffer> ImageCodec::onMakeBuffer(bool tryHardware) const {
  auto buffer = PixelBuffer::Make(width(), height(), isAlphaOnly(), tryHardware, colorSpace());
  if (buffer == nullptr) return nullptr;
  void* pixels = buffer->lockPixels();
  if (pixels == nullptr) return nullptr;
  const bool ok = readPixels(buffer->info(), pixels);
  buffer->unlockPixels();
  return ok ? buffer : nullptr;
}

}  // namespace vexa
