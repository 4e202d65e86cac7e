#include "vexa/src/layers/layer_filter.h"

#include "vexa/src/core/image_filter.h"

namespace vexa {

Rect LayerFilter::filterBounds(const Rect& rect, float scale, bool) {
  auto filter = getImageFilter(scale);
  if (filter == nullptr) return rect;
  return filter->filterBounds(rect);
}

std::shared_ptr<ImageFilter> LayerFilter::getImageFilter(float scale) {
  if (dirty_ || scale != cachedScale_) {
    cachedFilter_ = onCreateImageFilter(scale);
    cachedScale_ = scale;
    dirty_ = false;
  }
  return cachedFilter_;
}

void LayerFilter::onFilterChanged() {
  cachedFilter_ = nullptr;
  dirty_ = true;
}

}  // namespace vexa
