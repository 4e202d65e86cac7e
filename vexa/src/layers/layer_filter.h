#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/rect.h"
#include "vexa/src/layers/layer_property.h"

namespace vexa {

class ImageFilter;

// A change applied to a layer's offscreen image. Most filters become an image filter for the
// scale the layer is drawn at; the last one made is kept until the scale or a value changes.
class LayerFilter : public LayerProperty {
 public:
  // The bounds the filter's output covers for source bounds `rect`; unchanged without an image
  // filter.
  virtual Rect filterBounds(const Rect& rect, float scale, bool flag = false);
  virtual int32_t type() const { return 0; }

  // The image filter for the scale; null when none can be made.
  std::shared_ptr<ImageFilter> getImageFilter(float scale);

 protected:
  // Drops the cached image filter; subclasses call it from their setters before invalidating.
  virtual void onFilterChanged();
  virtual std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) = 0;

 private:
  bool dirty_ = true;
  float cachedScale_ = 1.0f;
  std::shared_ptr<ImageFilter> cachedFilter_;
};

}  // namespace vexa
