#include "vexa/src/gpu/gradient_table_generator.h"

#include <algorithm>
#include <cstring>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/pixel_buffer.h"

namespace vexa {
namespace {

uint8_t ToByte(float value) {
  // Truncated, then saturated; NaN becomes 0.
  float scaled = value * 255.0f;
  if (!(scaled > 0.0f)) {
    return 0;
  }
  if (scaled >= 255.0f) {
    return 255;
  }
  return static_cast<uint8_t>(static_cast<int>(scaled));
}

}  // namespace

GradientTableGenerator::GradientTableGenerator(const Color colors[], const float positions[], size_t count)
    : ImageGenerator(kTableWidth, 1, ColorSpace::MakeSRGB()),
      colors_(colors, colors + count),
      positions_(positions, positions + count) {}

std::shared_ptr<ImageBuffer> GradientTableGenerator::onMakeBuffer(bool) const {
  auto buffer = PixelBuffer::Make(kTableWidth, 1, false, false, colorSpace());
  if (buffer == nullptr) {
    return nullptr;
  }
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  if (pixels == nullptr) {
    return nullptr;
  }
  std::memset(pixels, 0, buffer->info().rowBytes());
  int start = 0;
  for (size_t i = 1; i < colors_.size(); ++i) {
    // Positions outside 0..1 (or not numbers) are held to the row, so no pixel outside it is
    // written.
    float scaled = positions_[i] * kTableWidth;
    int end = scaled > 0.0f ? std::min(static_cast<int>(std::min(scaled, 256.0f)), kTableWidth - 1) : 0;
    if (end > start) {
      auto span = static_cast<float>(end - start);
      const Color& from = colors_[i - 1];
      const Color& to = colors_[i];
      float step[4] = {(to.red - from.red) / span, (to.green - from.green) / span,
                       (to.blue - from.blue) / span, (to.alpha - from.alpha) / span};
      float c[4] = {from.red, from.green, from.blue, from.alpha};
      for (int j = start; j <= end; ++j) {
        for (int k = 0; k < 4; ++k) {
          pixels[j * 4 + k] = ToByte(c[k]);
          c[k] += step[k];
        }
      }
    }
    start = end;
  }
  buffer->unlockPixels();
  return buffer;
}

}  // namespace vexa
