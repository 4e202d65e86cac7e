#include "vexa/src/layers/layer_filter.h"

#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"

namespace vexa {

Rect LayerFilter::filterBounds(const Rect& rect, float scale, bool reverse) {
  auto filter = getImageFilter(scale);
  if (filter == nullptr) return rect;
  return filter->filterBounds(rect, reverse ? MapDirection::Reverse : MapDirection::Forward);
}

std::shared_ptr<ImageFilter> LayerFilter::getImageFilter(float scale) {
  if (dirty_ || scale != cachedScale_) {
    cachedFilter_ = onCreateImageFilter(scale);
    cachedScale_ = scale;
    dirty_ = false;
  }
  return cachedFilter_;
}

std::shared_ptr<Image> LayerFilter::applyFilter(std::shared_ptr<Image> image, float scale, const Rect& clip,
                                                Point* offset) {
  if (image == nullptr) return nullptr;
  return onApplyFilter(std::move(image), scale, clip, offset);
}

std::shared_ptr<Image> LayerFilter::onApplyFilter(std::shared_ptr<Image> image, float scale, const Rect&,
                                                  Point* offset) {
  auto filter = getImageFilter(scale);
  if (filter == nullptr) return image;
  return image->makeWithFilter(std::move(filter), offset);
}

void LayerFilter::invalidateFilter() {
  onFilterChanged();
  invalidateTransform();
}

void LayerFilter::onFilterChanged() {
  cachedFilter_ = nullptr;
  dirty_ = true;
}

}  // namespace vexa
