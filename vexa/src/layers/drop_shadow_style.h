#pragma once

#include <memory>

#include "vexa/src/core/color.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

class ImageFilter;

// A blurred, offset, coloured copy of a layer's content drawn under the layer; cut out where the
// content is unless it shows behind the layer.
class DropShadowStyle final : public LayerStyle {
 public:
  static constexpr int32_t kType = 2;

  static std::shared_ptr<DropShadowStyle> Make(float offsetX, float offsetY, float blurX, float blurY,
                                               const Color& color, bool showBehindLayer);

  int32_t type() const override { return kType; }
  LayerStylePosition position() const override { return LayerStylePosition::Below; }
  Rect filterBounds(const Rect& contentBounds, float contentScale) const override;
  uint32_t extraSourceFlags() const override;
  void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) override;

  float offsetX() const { return offsetX_; }
  float offsetY() const { return offsetY_; }
  float blurX() const { return blurX_; }
  float blurY() const { return blurY_; }
  const Color& color() const { return color_; }
  bool showBehindLayer() const { return showBehindLayer_; }
  float spread() const { return spread_; }
  void setOffsetX(float value);
  void setOffsetY(float value);
  void setBlurX(float value);
  void setBlurY(float value);
  void setColor(const Color& color);
  void setShowBehindLayer(bool value);
  void setSpread(float spread);

 private:
  DropShadowStyle(float offsetX, float offsetY, float blurX, float blurY, const Color& color,
                  bool showBehindLayer)
      : offsetX_(offsetX),
        offsetY_(offsetY),
        blurX_(blurX),
        blurY_(blurY),
        color_(color),
        showBehindLayer_(showBehindLayer) {}

  std::shared_ptr<ImageFilter> shadowFilter(float scale) const;
  void dropFilter();

  float offsetX_;
  float offsetY_;
  float blurX_;
  float blurY_;
  Color color_;
  bool showBehindLayer_;
  float spread_ = 0;
  mutable float cachedScale_ = 1;
  mutable std::shared_ptr<ImageFilter> cachedFilter_;
};

}  // namespace vexa
