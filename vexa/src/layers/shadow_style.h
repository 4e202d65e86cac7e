#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

class ImageFilter;

// What the drop and inner shadow styles share: an offset, a blur, a colour and a spread in layer
// units, and the shadow filter built for one content scale.
class ShadowStyle : public LayerStyle {
 public:
  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }
  float blurX() const { return blurX_; }
  float blurY() const { return blurY_; }
  const Color& color() const { return color_; }
  float spread() const { return spread_; }
  void setOffsetX(float value) { setFilterValue(&offsetX_, value); }
  void setOffsetY(float value) { setFilterValue(&offsetY_, value); }
  void setBlurX(float value) { setFilterValue(&blurX_, value); }
  void setBlurY(float value) { setFilterValue(&blurY_, value); }
  void setColor(const Color& color);
  // The spread does not enter the filter, which stays.
  void setSpread(float spread);

 protected:
  ShadowStyle(float offsetX, float offsetY, float blurX, float blurY, const Color& color, float initialScale)
      : offsetX_(offsetX),
        offsetY_(offsetY),
        blurX_(blurX),
        blurY_(blurY),
        color_(color),
        cachedScale_(initialScale) {}

  // Makes the shadow filter for offsets and blurs already scaled.
  virtual std::shared_ptr<ImageFilter> makeShadowFilter(float dx, float dy, float blurX,
                                                        float blurY) const = 0;
  // The filter for the scale, built again when the scale or a value changed.
  std::shared_ptr<ImageFilter> shadowFilter(float scale) const;
  // Linear with mipmaps for a blurred shadow, nearest otherwise.
  SamplingOptions shadowSampling() const;
  bool hasSpread() const;

 private:
  void setFilterValue(float* field, float value);

  float offsetX_;
  float offsetY_;
  float blurX_;
  float blurY_;
  Color color_;
  float spread_ = 0;
  mutable float cachedScale_;
  mutable std::shared_ptr<ImageFilter> cachedFilter_;
};

}  // namespace vexa
