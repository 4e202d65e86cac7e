#pragma once

#include <memory>

#include "vexa/src/core/image_filter.h"

namespace vexa {

class ColorFilter;

// Applies a colour filter to every pixel of the source; the bounds stay those of the source.
class ColorImageFilter final : public ImageFilter {
 public:
  explicit ColorImageFilter(std::shared_ptr<vexa::ColorFilter> colorFilter)
      : colorFilter_(std::move(colorFilter)) {}

  Type type() const override { return Type::Color; }
  // The source's processor followed by the filter's. A filter that colours transparent black is
  // masked by the source's coverage again, so nothing appears outside the source.
  FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                         const SamplingOptions& sampling, SrcRectConstraint constraint,
                                         const Matrix* uvMatrix) const override;

  const std::shared_ptr<vexa::ColorFilter>& colorFilter() const { return colorFilter_; }

 protected:
  Rect onFilterBounds(const Rect& rect, MapDirection) const override { return rect; }

 private:
  std::shared_ptr<vexa::ColorFilter> colorFilter_;
};

}  // namespace vexa
