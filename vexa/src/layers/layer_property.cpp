#include "vexa/src/layers/layer_property.h"

#include <algorithm>

#include "vexa/src/core/rect.h"
#include "vexa/src/layers/layer.h"

namespace vexa {

void LayerProperty::attachToLayer(Layer* layer) {
  owners_.push_back(layer);
}

void LayerProperty::detachFromLayer(Layer* layer) {
  auto it = std::find(owners_.begin(), owners_.end(), layer);
  if (it != owners_.end()) owners_.erase(it);
}

void LayerProperty::invalidateContent() {
  for (Layer* owner : owners_) owner->invalidateContent();
}

void LayerProperty::invalidateTransform() {
  for (Layer* owner : owners_) owner->invalidateTransform();
}

namespace {

float Area(const Rect& rect) {
  return rect.isEmpty() ? 0 : rect.width() * rect.height();
}

}  // namespace

void SeparateOverlappingRects(Rect* rects, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    for (size_t j = i + 1; j < count; ++j) {
      const Rect a = rects[i];
      const Rect b = rects[j];
      if (!(std::max(a.top, b.top) < std::min(a.bottom, b.bottom)) ||
          !(std::max(a.left, b.left) < std::min(a.right, b.right))) {
        continue;
      }
      const Rect& upper = a.top < b.top ? a : b;
      const Rect& lower = a.bottom < b.bottom ? b : a;
      const float minTop = std::min(a.top, b.top);
      const float maxTop = std::max(a.top, b.top);
      const float minBottom = std::min(a.bottom, b.bottom);
      const float maxBottom = std::max(a.bottom, b.bottom);
      const Rect top = Rect::MakeLTRB(upper.left, minTop, upper.right, maxTop);
      const Rect band =
          Rect::MakeLTRB(std::min(a.left, b.left), maxTop, std::max(a.right, b.right), minBottom);
      const Rect bottom = Rect::MakeLTRB(lower.left, minBottom, lower.right, maxBottom);
      Rect upperJoin = top;
      upperJoin.join(band);
      Rect lowerJoin = band;
      lowerJoin.join(bottom);
      const float waste1 = Area(upperJoin) - Area(top) - Area(band);
      const float waste2 = Area(lowerJoin) - Area(bottom) - Area(band);
      if (waste1 >= waste2) {
        rects[i] = top;
        rects[j] = lowerJoin;
      } else {
        rects[i] = upperJoin;
        rects[j] = bottom;
      }
    }
  }
}

}  // namespace vexa
