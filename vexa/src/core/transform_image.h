#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/image.h"

namespace vexa {

// The base of images that show another image changed (subset, orientation, filter, scale).
class TransformImage : public Image {
 public:
  explicit TransformImage(std::shared_ptr<Image> source) : source_(std::move(source)) {}

  bool isAlphaOnly() const override { return source_->isAlphaOnly(); }
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return source_->colorSpace(); }
  bool hasMipmaps() const override { return source_->hasMipmaps(); }
  bool isFullyDecoded() const override { return source_->isFullyDecoded(); }
  // Draws the whole image into a texture of its size.
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  std::shared_ptr<Image> onMakeDecoded(Context* context, bool tryHardware = true) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;

  // The matrix that maps this image's coordinates to the source's, with uvMatrix (when given)
  // applied first; none when both are the identity.
  virtual std::optional<Matrix> concatUVMatrix(const Matrix* uvMatrix) const = 0;
  // The same change applied to another source.
  virtual std::shared_ptr<Image> onCloneWith(std::shared_ptr<Image> source) const = 0;

  const std::shared_ptr<Image>& source() const { return source_; }

 protected:
  // Draws the part rect of this image (scaled down by a draw scale below 1) into a new render
  // target through the source's processor and returns its texture; null when that fails.
  std::shared_ptr<TextureProxy> lockTextureProxyByDrawing(const TPArgs& args, const Rect& rect,
                                                          const SamplingOptions& sampling) const;
  // The processor of the part `region` of this image (whole pixels, in this image's coordinates)
  // drawn into a texture, sampled through uvMatrix.
  FragmentProcessor* sampleDrawnRegion(const FPArgs& args, const SamplingArgs& samplingArgs,
                                       const Matrix* uvMatrix, const Rect& region, bool mipmapped,
                                       const SamplingOptions& drawSampling) const;

  std::shared_ptr<Image> source_;
};

// Rounds each edge of rect outwards; false when an edge is not finite or not in the 32-bit
// range (rect untouched).
bool RoundOutToInt32(Rect* rect);

}  // namespace vexa
