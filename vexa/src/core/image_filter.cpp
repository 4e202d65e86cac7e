#include "vexa/src/core/image_filter.h"

namespace vexa {

Rect ImageFilter::filterBounds(const Rect& rect, MapDirection direction) const {
  Rect bounds = onFilterBounds(rect, direction);
  bounds.roundOut();
  return bounds;
}

bool ImageFilter::applyCropRect(const Rect& srcRect, Rect* dstRect, const Rect* clipBounds) const {
  *dstRect = onFilterBounds(srcRect, MapDirection::Forward);
  if (clipBounds == nullptr) {
    return true;
  }
  if (!dstRect->intersect(*clipBounds)) {
    return false;
  }
  dstRect->roundOut();
  return true;
}

}  // namespace vexa
