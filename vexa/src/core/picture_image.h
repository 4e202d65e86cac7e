#pragma once

#include <memory>
#include <optional>

#include "vexa/src/core/image.h"
#include "vexa/src/core/matrix.h"

namespace vexa {

class Picture;
class RenderTargetProxy;

// An image whose pixels are a picture replayed, on demand, into a GPU render target of the size
// and scale a draw needs. Immutable; every lock draws the picture afresh (callers cache).
class PictureImage final : public Image {
 public:
  static constexpr int32_t kType = 6;

  // Null for a size not above 0, a null picture or a matrix that cannot be inverted. A picture
  // that only draws one image gives that image.
  static std::shared_ptr<Image> Make(std::shared_ptr<Picture> picture, int width, int height,
                                     const Matrix* matrix = nullptr,
                                     std::shared_ptr<ColorSpace> colorSpace = nullptr);

  PictureImage(std::shared_ptr<Picture> picture, int width, int height, const Matrix* matrix, bool mipmapped,
               std::shared_ptr<ColorSpace> colorSpace);

  int32_t width() const override { return width_; }
  int32_t height() const override { return height_; }
  bool isAlphaOnly() const override { return false; }
  const std::shared_ptr<ColorSpace>& colorSpace() const override { return colorSpace_; }
  bool hasMipmaps() const override { return mipmapped_; }
  int32_t type() const override { return kType; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeMipmapped(bool enabled) const override;
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;

  const std::shared_ptr<Picture>& picture() const { return picture_; }
  // Null for the identity.
  const Matrix* matrix() const { return matrix_ ? &*matrix_ : nullptr; }

 private:
  // Replays the picture into the target under drawMatrix (after the image's own matrix).
  bool drawPicture(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags,
                   const Matrix& drawMatrix) const;

  std::shared_ptr<Picture> picture_;
  std::optional<Matrix> matrix_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool mipmapped_ = false;
  std::shared_ptr<ColorSpace> colorSpace_;
};

}  // namespace vexa
