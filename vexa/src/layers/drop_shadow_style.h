#pragma once

#include <memory>

#include "vexa/src/layers/shadow_style.h"

namespace vexa {

// A blurred, offset, coloured copy of a layer's content drawn under the layer; cut out where the
// content is unless it shows behind the layer.
class DropShadowStyle final : public ShadowStyle {
 public:
  static constexpr int32_t kType = 2;

  static std::shared_ptr<DropShadowStyle> Make(float offsetX, float offsetY, float blurX, float blurY,
                                               const Color& color, bool showBehindLayer);

  int32_t type() const override { return kType; }
  LayerStylePosition position() const override { return LayerStylePosition::Below; }
  Rect filterBounds(const Rect& contentBounds, float contentScale) const override;
  uint32_t extraSourceFlags() const override;
  void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) override;

  bool showBehindLayer() const { return showBehindLayer_; }
  void setShowBehindLayer(bool value);

 protected:
  std::shared_ptr<ImageFilter> makeShadowFilter(float dx, float dy, float blurX, float blurY) const override;

 private:
  DropShadowStyle(float offsetX, float offsetY, float blurX, float blurY, const Color& color,
                  bool showBehindLayer)
      : ShadowStyle(offsetX, offsetY, blurX, blurY, color, 1), showBehindLayer_(showBehindLayer) {}

  bool showBehindLayer_;
};

}  // namespace vexa
