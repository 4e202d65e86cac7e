#pragma once

#include <memory>

#include "vexa/src/core/transform_image.h"

namespace vexa {

// A source image resized with given sampling options.
class ScaledImage final : public TransformImage {
 public:
  ScaledImage(std::shared_ptr<Image> source, int width, int height, const SamplingOptions& sampling,
              bool mipmapped)
      : TransformImage(std::move(source)),
        width_(width),
        height_(height),
        sampling_(sampling),
        mipmapped_(mipmapped) {}

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool hasMipmaps() const override { return mipmapped_; }
  int32_t type() const override { return kScaled; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;
  std::optional<Matrix> concatUVMatrix(const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onCloneWith(std::shared_ptr<Image> source) const override;

  const SamplingOptions& sampling() const { return sampling_; }

 private:
  int32_t width_ = 0;
  int32_t height_ = 0;
  SamplingOptions sampling_;
  bool mipmapped_ = false;
};

}  // namespace vexa
