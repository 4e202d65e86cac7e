#pragma once

#include <memory>

#include "vexa/src/core/subset_image.h"

namespace vexa {

class ImageFilter;

// A source image seen through an image filter over the filter's output area (which may reach
// outside the source); bounds are in the source's coordinates.
class FilterImage final : public SubsetImage {
 public:
  // Null for a null source; the source itself for a null filter. Null when the output area is
  // empty, not finite or outside the 32-bit range, or misses clipRect. offset (optional) receives
  // the output area's top-left corner.
  static std::shared_ptr<Image> MakeFrom(std::shared_ptr<Image> source, std::shared_ptr<ImageFilter> filter,
                                         Point* offset = nullptr, const Rect* clipRect = nullptr);

  FilterImage(std::shared_ptr<Image> source, const Rect& bounds, std::shared_ptr<ImageFilter> filter)
      : SubsetImage(std::move(source), bounds), filter_(std::move(filter)) {}

  int32_t type() const override { return kFilter; }
  std::shared_ptr<TextureProxy> lockTextureProxy(const TPArgs& args) const override;
  FragmentProcessor* asFragmentProcessor(const FPArgs& args, const SamplingArgs& samplingArgs,
                                         const Matrix* uvMatrix) const override;
  std::shared_ptr<Image> onMakeSubset(const Rect& rect) const override;
  std::shared_ptr<Image> onMakeScaled(int width, int height, const SamplingOptions& sampling) const override;
  // A second filter on an uncut filter image composes both over the source.
  std::shared_ptr<Image> onMakeWithFilter(std::shared_ptr<ImageFilter> filter, Point* offset,
                                          const Rect* clipRect) const override;
  std::shared_ptr<Image> onCloneWith(std::shared_ptr<Image> source) const override;

  const std::shared_ptr<ImageFilter>& filter() const { return filter_; }

 private:
  std::shared_ptr<ImageFilter> filter_;
};

}  // namespace vexa
