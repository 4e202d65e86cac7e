#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/data.h"

namespace vexa::fuzz {

// Caps the decoded size so a header that claims a large (but valid) image does not exhaust the
// fuzzer's memory; the codec's own budget is far larger.
constexpr int64_t kMaxFuzzPixels = 1 << 22;

// Decodes the codec made from the input at full size and at half size (the box-filtered path),
// into an 8-bit and a 565 destination.
template <typename MakeCodec>
void decodeAll(const uint8_t* bytes, size_t size, MakeCodec makeCodec) {
  if (bytes == nullptr || size == 0) return;
  auto codec = makeCodec(Data::MakeWithCopy(bytes, size));
  if (codec == nullptr) return;
  const int64_t pixels = static_cast<int64_t>(codec->width()) * codec->height();
  if (pixels <= 0 || pixels > kMaxFuzzPixels) return;
  const struct {
    int width, height;
    ColorType colorType;
  } targets[] = {
      {codec->width(), codec->height(), ColorType::RGBA8888},
      {(codec->width() + 1) / 2, (codec->height() + 1) / 2, ColorType::RGB565},
      {codec->width(), codec->height(), ColorType::Gray8},
  };
  for (const auto& t : targets) {
    const auto info = ImageInfo::Make(t.width, t.height, t.colorType, AlphaType::Premultiplied);
    if (info.isEmpty()) continue;
    std::vector<uint8_t> out(info.rowBytes() * static_cast<size_t>(info.height()));
    codec->readPixels(info, out.data());
  }
}

}  // namespace vexa::fuzz
