#include "vexa/src/core/scaled_generator.h"

#include <cmath>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/pixel_buffer.h"

namespace vexa {

std::shared_ptr<ScaledGenerator> ScaledGenerator::Make(std::shared_ptr<ImageCodec> codec, int width,
                                                       int height) {
  if (codec == nullptr || width <= 0 || height <= 0) return nullptr;
  return std::make_shared<ScaledGenerator>(std::move(codec), width, height);
}

ScaledGenerator::ScaledGenerator(std::shared_ptr<ImageCodec> codec, int width, int height)
    : ImageGenerator(width, height, codec->colorSpace()), codec_(std::move(codec)) {}

bool ScaledGenerator::isAlphaOnly() const {
  return codec_->isAlphaOnly();
}

bool ScaledGenerator::asyncSupport() const {
  return codec_->asyncSupport();
}

std::shared_ptr<ImageBuffer> ScaledGenerator::onMakeBuffer(bool tryHardware) const {
  auto buffer = PixelBuffer::Make(width(), height(), isAlphaOnly(), tryHardware, colorSpace());
  if (buffer == nullptr) return nullptr;
  void* pixels = buffer->lockPixels();
  if (pixels == nullptr) return nullptr;
  const bool ok = codec_->readPixels(buffer->info(), pixels);
  buffer->unlockPixels();
  return ok ? buffer : nullptr;
}

float GetDecodeScale(float requestedScale) {
  // NaN takes the smallest scale, so the power below is always computed from a finite value.
  if (!(requestedScale > 0.125f)) return 0.125f;
  if (requestedScale > 0.5f) return 1.0f;
  const int k = static_cast<int>(std::floor(std::log2(1.0f / requestedScale)));
  return 1.0f / static_cast<float>(1 << k);
}

}  // namespace vexa
