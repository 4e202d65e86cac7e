#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_filter.h"

namespace vexa {

class BlockAllocator;
class ColorSpace;

// The shadow colour, converted into the source's colour space and premultiplied, as a constant.
FragmentProcessor* MakeShadowColorProcessor(BlockAllocator* allocator, const Color& color,
                                            const ColorSpace* colorSpace);

// A coloured copy of the source's alpha, offset and optionally blurred, under the source or alone.
class DropShadowImageFilter final : public ImageFilter {
 public:
  // Null for a colour whose alpha is not above 0. The library has no blur filter kind yet, so a
  // blurred shadow (either blurriness above 0) cannot be made and gives null as well.
  static std::shared_ptr<ImageFilter> Make(float dx, float dy, float blurrinessX, float blurrinessY,
                                           const Color& color);
  // The shadow alone; made whatever the colour's alpha (a transparent shadow draws nothing). Null
  // for a blurred shadow, as above.
  static std::shared_ptr<ImageFilter> MakeShadowOnly(float dx, float dy, float blurrinessX, float blurrinessY,
                                                     const Color& color);

  // blurFilter (may be null) blurs the shadow.
  DropShadowImageFilter(float dx, float dy, std::shared_ptr<ImageFilter> blurFilter, const Color& color,
                        bool shadowOnly)
      : dx_(dx), dy_(dy), blurFilter_(std::move(blurFilter)), color_(color), shadowOnly_(shadowOnly) {}

  Type type() const override { return Type::DropShadow; }
  FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                         const SamplingOptions& sampling, SrcRectConstraint constraint,
                                         const Matrix* uvMatrix) const override;

  float dx() const { return dx_; }
  float dy() const { return dy_; }
  const Color& color() const { return color_; }
  bool shadowOnly() const { return shadowOnly_; }

 protected:
  Rect onFilterBounds(const Rect& rect, MapDirection direction) const override;

 private:
  // The shadow: the source's alpha moved by the offset (and blurred), painted in the colour.
  FragmentProcessor* shadowProcessor(const std::shared_ptr<Image>& source, const FPArgs& args,
                                     const SamplingOptions& sampling, SrcRectConstraint constraint,
                                     const Matrix* uvMatrix) const;

  float dx_ = 0;
  float dy_ = 0;
  std::shared_ptr<ImageFilter> blurFilter_;
  Color color_;
  bool shadowOnly_ = false;
};

}  // namespace vexa
