#pragma once

#include <memory>

#include "vexa/src/core/image.h"

namespace vexa {

class ImageBuffer;
class ImageGenerator;
template <typename T>
class DataSource;

// An image whose decoding was started ahead of drawing (on the task workers when the generator
// allows it); the decode happens once per source, however many copies share it.
class DecodedImage final : public Image {
 public:
  // Null without a generator.
  static std::shared_ptr<Image> MakeFrom(std::shared_ptr<ImageGenerator> generator, bool tryHardware,
                                         bool asyncDecoding, bool mipmapped);

  DecodedImage(int width, int height, bool alphaOnly, std::shared_ptr<DataSource<ImageBuffer>> source,
               std::shared_ptr<ColorSpace> colorSpace, bool mipmapped);

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool isAlphaOnly() const override { return alphaOnly_; }
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return colorSpace_; }
  bool hasMipmaps() const override { return mipmapped_; }
  int32_t type() const override { return kDecoded; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;

 private:
  bool mipmapped_ = false;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool alphaOnly_ = false;
  std::shared_ptr<DataSource<ImageBuffer>> source_;
  std::shared_ptr<ColorSpace> colorSpace_;
};

}  // namespace vexa
