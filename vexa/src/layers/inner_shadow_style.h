#pragma once

#include <memory>

#include "vexa/src/layers/shadow_style.h"

namespace vexa {

// A shadow cast inwards from the edges of a layer's content, drawn above the content. A spread
// pulls the shadow's edge into the shape before blurring.
class InnerShadowStyle final : public ShadowStyle {
 public:
  static constexpr int32_t kType = 3;

  static std::shared_ptr<InnerShadowStyle> Make(float offsetX, float offsetY, float blurX, float blurY,
                                                const Color& color);

  int32_t type() const override { return kType; }
  LayerStylePosition position() const override { return LayerStylePosition::Above; }
  Rect filterBounds(const Rect& contentBounds, float contentScale) const override;
  uint32_t extraSourceFlags() const override { return hasSpread() ? kContourSource : 0; }
  void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) override;

 protected:
  std::shared_ptr<ImageFilter> makeShadowFilter(float dx, float dy, float blurX, float blurY) const override;

 private:
  InnerShadowStyle(float offsetX, float offsetY, float blurX, float blurY, const Color& color)
      : ShadowStyle(offsetX, offsetY, blurX, blurY, color, 0) {}

  void drawWithSpread(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode);
};

}  // namespace vexa
