#pragma once

#include <memory>

#include "vexa/src/core/image_filter.h"

namespace vexa {

class Context;
class FragmentProcessor;

// The largest sigma one blur pass applies; larger blurs run on a downscaled copy.
float MaxBlurSigma();

// A Gaussian blur with its own sigma per axis (in the source's pixels) over a source whose
// outside follows the tile mode. Made by ImageFilter::Blur.
class BlurImageFilter final : public ImageFilter {
 public:
  BlurImageFilter(float blurrinessX, float blurrinessY, TileMode tileMode)
      : blurrinessX_(blurrinessX), blurrinessY_(blurrinessY), tileMode_(tileMode) {}

  Type type() const override { return Type::Blur; }
  std::shared_ptr<TextureProxy> lockTextureProxy(std::shared_ptr<Image> source, const Rect& clipBounds,
                                                 const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                         const SamplingOptions& sampling, SrcRectConstraint constraint,
                                         const Matrix* uvMatrix) const override;

  float blurrinessX() const { return blurrinessX_; }
  float blurrinessY() const { return blurrinessY_; }
  TileMode tileMode() const { return tileMode_; }

 protected:
  // Outset by twice the sigma on each axis, in both directions.
  Rect onFilterBounds(const Rect& rect, MapDirection direction) const override;

 private:
  // The source over `drawBounds` at `scale` in one sampling processor: the source's own when it
  // has a single coordinate transform, else the source drawn into a texture first.
  FragmentProcessor* makeSourceProcessor(const std::shared_ptr<Image>& source, const Rect& drawBounds,
                                         const Point& scale, const TPArgs& args) const;

  float blurrinessX_;
  float blurrinessY_;
  TileMode tileMode_;
};

}  // namespace vexa
