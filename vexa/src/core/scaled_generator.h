#pragma once

#include <memory>

#include "vexa/src/core/image_generator.h"

namespace vexa {

class ImageCodec;

// Decodes a codec at a chosen size (the codec box-filters or DCT-scales) into a fresh pixel
// buffer on every request.
class ScaledGenerator : public ImageGenerator {
 public:
  // Null for a missing codec or a size below 1.
  static std::shared_ptr<ScaledGenerator> Make(std::shared_ptr<ImageCodec> codec, int width, int height);

  bool isAlphaOnly() const override;
  bool asyncSupport() const override;
  std::shared_ptr<ImageBuffer> onMakeBuffer(bool tryHardware) const override;

  ScaledGenerator(std::shared_ptr<ImageCodec> codec, int width, int height);

 private:
  std::shared_ptr<ImageCodec> codec_;
};

// The requested scale rounded up to a power-of-two fraction in [1/8, 1]: the scale codec images
// decode at.
float GetDecodeScale(float requestedScale);

}  // namespace vexa
