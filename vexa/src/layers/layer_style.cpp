#include "vexa/src/layers/layer_style.h"

namespace vexa {

void LayerStyle::setBlendMode(BlendMode mode) {
  if (blendMode_ == mode) return;
  blendMode_ = mode;
  invalidateTransform();
}

void LayerStyle::setExcludeChildEffects(bool exclude) {
  if (excludeChildEffects_ == exclude) return;
  excludeChildEffects_ = exclude;
  invalidateTransform();
}

Rect LayerStyle::backgroundBounds(const Rect& area, float contentScale) const {
  Rect bounds = backgroundFilterBounds(area, contentScale);
  bounds.join(backgroundSampleBounds(area, contentScale));
  return bounds;
}

}  // namespace vexa
