#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_filter.h"

namespace vexa {

// A shadow cast inwards: the colour where the source, moved by the offset and blurred, does not
// reach, kept inside the source's shape; over the source or alone. Never grows the source.
class InnerShadowImageFilter final : public ImageFilter {
 public:
  // blurFilter (may be null) blurs the moved source.
  InnerShadowImageFilter(float dx, float dy, std::shared_ptr<ImageFilter> blurFilter, const Color& color,
                         bool shadowOnly)
      : dx_(dx), dy_(dy), blurFilter_(std::move(blurFilter)), color_(color), shadowOnly_(shadowOnly) {}

  Type type() const override { return Type::InnerShadow; }
  FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                         const SamplingOptions& sampling, SrcRectConstraint constraint,
                                         const Matrix* uvMatrix) const override;

  float dx() const { return dx_; }
  float dy() const { return dy_; }
  const Color& color() const { return color_; }
  bool shadowOnly() const { return shadowOnly_; }

 protected:
  Rect onFilterBounds(const Rect& rect, MapDirection) const override { return rect; }

 private:
  float dx_ = 0;
  float dy_ = 0;
  std::shared_ptr<ImageFilter> blurFilter_;
  Color color_;
  bool shadowOnly_ = false;
};

}  // namespace vexa
