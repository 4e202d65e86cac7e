#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

class ImageFilter;

// A shadow cast inwards from the edges of a layer's content, drawn above the content. A spread
// pulls the shadow's edge into the shape before blurring.
class InnerShadowStyle final : public LayerStyle {
 public:
  static constexpr int32_t kType = 3;

  static std::shared_ptr<InnerShadowStyle> Make(float offsetX, float offsetY, float blurX, float blurY,
                                                const Color& color);

  int32_t type() const override { return kType; }
  LayerStylePosition position() const override { return LayerStylePosition::Above; }
  Rect filterBounds(const Rect& contentBounds, float contentScale) const override;
  uint32_t extraSourceFlags() const override;
  void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) override;

  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }
  float blurX() const { return blurX_; }
  float blurY() const { return blurY_; }
  const Color& color() const { return color_; }
  float spread() const { return spread_; }
  void setOffsetX(float value);
  void setOffsetY(float value);
  void setBlurX(float value);
  void setBlurY(float value);
  void setColor(const Color& color);
  void setSpread(float spread);

 private:
  InnerShadowStyle(float offsetX, float offsetY, float blurX, float blurY, const Color& color)
      : offsetX_(offsetX), offsetY_(offsetY), blurX_(blurX), blurY_(blurY), color_(color) {}

  // The shadow-only filter for the scale, built again when the scale or a value changed.
  std::shared_ptr<ImageFilter> shadowFilter(float scale) const;
  void dropFilter();
  void drawWithSpread(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode);

  float offsetX_;
  float offsetY_;
  float blurX_;
  float blurY_;
  Color color_;
  float spread_ = 0;
  mutable std::shared_ptr<ImageFilter> cachedFilter_;
  mutable float cachedScale_ = 0;
};

}  // namespace vexa
