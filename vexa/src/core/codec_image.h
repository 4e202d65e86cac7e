#pragma once

#include <memory>

#include "vexa/src/core/generator_image.h"

namespace vexa {

class ImageCodec;

// An image of encoded data shown at a size no larger than the encoded one; textures of it are
// decoded at the power-of-two fraction of the encoded size that the draw needs.
class CodecImage : public GeneratorImage {
 public:
  CodecImage(std::shared_ptr<ImageCodec> codec, int width, int height, bool mipmapped);

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  int32_t type() const override { return kCodec; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  float getRasterizedScale(float drawScale) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;

  std::shared_ptr<ImageCodec> codec() const;

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
};

}  // namespace vexa
