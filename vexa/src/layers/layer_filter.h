#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/layers/layer_property.h"

namespace vexa {

class Image;
class ImageFilter;

// A change applied to a layer's offscreen image. Most filters become an image filter for the
// scale the layer is drawn at; the last one made is kept until the scale or a value changes.
class LayerFilter : public LayerProperty {
 public:
  // The bounds the filter's output covers for source bounds `rect` (with `reverse`, the source
  // needed for output `rect`); unchanged without an image filter.
  virtual Rect filterBounds(const Rect& rect, float scale, bool flag = false);
  virtual int32_t type() const { return 0; }

  // The image filter for the scale; null when none can be made.
  std::shared_ptr<ImageFilter> getImageFilter(float scale);

  // The filtered image, with the position of its origin written to `offset`; null for a null
  // image. `clip` is the layer's content in the image's pixels.
  std::shared_ptr<Image> applyFilter(std::shared_ptr<Image> image, float scale, const Rect& clip,
                                     Point* offset);
  // Drops what the filter built and marks its layers; every setter that changes a value ends here.
  void invalidateFilter();

 protected:
  // By default the image filter for the scale applied to the whole image; the image unchanged
  // (offset not written) without one.
  virtual std::shared_ptr<Image> onApplyFilter(std::shared_ptr<Image> image, float scale, const Rect& clip,
                                               Point* offset);
  // Drops the cached image filter.
  virtual void onFilterChanged();
  virtual std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) = 0;

 private:
  bool dirty_ = true;
  float cachedScale_ = 1.0f;
  std::shared_ptr<ImageFilter> cachedFilter_;
};

}  // namespace vexa
