#pragma once

#include <memory>

#include "vexa/src/core/image.h"

namespace vexa {

class ImageGenerator;

// An image whose pixels a generator makes when a texture of it is first needed.
class GeneratorImage : public Image {
 public:
  GeneratorImage(std::shared_ptr<ImageGenerator> generator, bool mipmapped);

  int32_t width() const override;
  int32_t height() const override;
  bool isAlphaOnly() const override;
  const std::shared_ptr<ColorSpace>& colorSpace() const override;
  bool hasMipmaps() const override { return mipmapped_; }
  bool isFullyDecoded() const override { return false; }
  int32_t type() const override { return kGenerator; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  // Decodes ahead of drawing, on the task workers when the generator allows.
  std::shared_ptr<Image> onMakeDecoded(Context* context, bool tryHardware = true) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;

  std::shared_ptr<ImageGenerator> getGenerator() const { return generator_; }

 protected:
  std::shared_ptr<ImageGenerator> generator_;
  bool mipmapped_ = false;
};

}  // namespace vexa
