#pragma once

#include <memory>

#include "vexa/src/core/image.h"

namespace vexa {

class ImageBuffer;

// An image over pixels that are ready: a CPU pixel buffer or a platform buffer.
class BufferImage : public Image {
 public:
  BufferImage(std::shared_ptr<ImageBuffer> imageBuffer, bool mipmapped);

  int32_t width() const override;
  int32_t height() const override;
  bool isAlphaOnly() const override;
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return colorSpace_; }
  bool hasMipmaps() const override { return mipmapped_; }
  int32_t type() const override { return kBuffer; }
  // Pixel buffers make textures of the decode-scale fraction of their size.
  float getRasterizedScale(float drawScale) const override;
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;

  const std::shared_ptr<ImageBuffer>& imageBuffer() const { return imageBuffer_; }

 private:
  std::shared_ptr<ImageBuffer> imageBuffer_;
  std::shared_ptr<ColorSpace> colorSpace_;
  bool mipmapped_ = false;
};

}  // namespace vexa
