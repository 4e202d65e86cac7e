#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/layers/layer_filter.h"

namespace vexa {

// The values the two shadow filters share: an offset and blur radii in layer units, a colour,
// and whether the layer's own image is dropped.
class ShadowFilter : public LayerFilter {
 public:
  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }
  float blurX() const { return blurX_; }
  float blurY() const { return blurY_; }
  const Color& color() const { return color_; }
  bool shadowOnly() const { return shadowOnly_; }

  void setOffsetX(float value);
  void setOffsetY(float value);
  void setBlurX(float value);
  void setBlurY(float value);
  void setColor(const Color& color);
  void setShadowOnly(bool value);

 protected:
  ShadowFilter(float offsetX, float offsetY, float blurX, float blurY, const Color& color, bool shadowOnly)
      : offsetX_(offsetX),
        offsetY_(offsetY),
        blurX_(blurX),
        blurY_(blurY),
        color_(color),
        shadowOnly_(shadowOnly) {}

  float offsetX_ = 0;
  float offsetY_ = 0;
  float blurX_ = 0;
  float blurY_ = 0;
  Color color_;
  bool shadowOnly_ = false;
};

// A shadow cast behind the layer's image.
class DropShadowFilter : public ShadowFilter {
 public:
  static std::shared_ptr<DropShadowFilter> Make(float offsetX, float offsetY, float blurX, float blurY,
                                                const Color& color, bool shadowOnly);
  int32_t type() const override { return 4; }

 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) override;

 private:
  using ShadowFilter::ShadowFilter;
};

// A shadow cast inwards, inside the layer's shape.
class InnerShadowFilter : public ShadowFilter {
 public:
  static std::shared_ptr<InnerShadowFilter> Make(float offsetX, float offsetY, float blurX, float blurY,
                                                 const Color& color, bool shadowOnly);
  int32_t type() const override { return 5; }

 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) override;

 private:
  using ShadowFilter::ShadowFilter;
};

}  // namespace vexa
