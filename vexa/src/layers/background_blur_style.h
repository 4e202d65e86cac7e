#pragma once

#include <memory>

#include "vexa/src/core/image_shader.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

class ImageFilter;

// Blurs what lies under a layer, where the layer's content has coverage. Drawn below the content
// from a captured background.
class BackgroundBlurStyle final : public LayerStyle {
 public:
  static constexpr int32_t kType = 1;

  static std::shared_ptr<BackgroundBlurStyle> Make(float blurX, float blurY,
                                                   TileMode tileMode = TileMode::Decal);

  int32_t type() const override { return kType; }
  LayerStylePosition position() const override { return LayerStylePosition::Below; }
  Rect filterBounds(const Rect& contentBounds, float) const override { return contentBounds; }
  uint32_t extraSourceFlags() const override;
  Rect backgroundFilterBounds(const Rect& area, float contentScale) const override;
  void draw(Canvas* canvas, const StyleDrawSource& source, float alpha, BlendMode blendMode) override;
  bool replacesUnderContent() const override { return true; }

  float blurX() const { return blurX_; }
  float blurY() const { return blurY_; }
  TileMode tileMode() const { return tileMode_; }
  void setBlurX(float value);
  void setBlurY(float value);

 private:
  BackgroundBlurStyle(float blurX, float blurY, TileMode tileMode)
      : blurX_(blurX), blurY_(blurY), tileMode_(tileMode) {}

  std::shared_ptr<ImageFilter> blurFilter(float scale) const;

  float blurX_;
  float blurY_;
  TileMode tileMode_;
  mutable std::shared_ptr<ImageFilter> cachedFilter_;
  mutable float cachedScale_ = 0;
};

}  // namespace vexa
