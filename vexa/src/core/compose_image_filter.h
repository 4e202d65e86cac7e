#pragma once

#include <memory>
#include <vector>

#include "vexa/src/core/image_filter.h"

namespace vexa {

// Several filters applied one after the other, in list order. The list is never empty and never
// holds another compose filter or a null entry.
class ComposeImageFilter : public ImageFilter {
 public:
  // first, then second; either alone when the other is null.
  static std::shared_ptr<ImageFilter> Make(std::shared_ptr<ImageFilter> first,
                                           std::shared_ptr<ImageFilter> second);
  // The filters in order, nulls dropped and nested compose filters opened up; null when nothing
  // is left, the one filter when only one is.
  static std::shared_ptr<ImageFilter> MakeFromList(std::vector<std::shared_ptr<ImageFilter>> filters);

  explicit ComposeImageFilter(std::vector<std::shared_ptr<ImageFilter>> filters)
      : filters_(std::move(filters)) {}

  Type type() const override { return Type::Compose; }
  const std::vector<std::shared_ptr<ImageFilter>>& filters() const { return filters_; }
  // The source filtered by each filter in turn, sampled where the last result lies.
  FragmentProcessor* asFragmentProcessor(std::shared_ptr<Image> source, const FPArgs& args,
                                         const SamplingOptions& sampling, SrcRectConstraint constraint,
                                         const Matrix* uvMatrix) const override;

 protected:
  Rect onFilterBounds(const Rect& rect, MapDirection direction) const override;

 private:
  std::vector<std::shared_ptr<ImageFilter>> filters_;
};

}  // namespace vexa
