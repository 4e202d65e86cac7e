#pragma once

#include <memory>

#include "vexa/src/core/image_shader.h"
#include "vexa/src/layers/layer_filter.h"

namespace vexa {

// Blurs a layer's image; radii in layer units.
class BlurFilter final : public LayerFilter {
 public:
  static constexpr int32_t kType = 2;

  static std::shared_ptr<BlurFilter> Make(float blurX, float blurY, TileMode tileMode = TileMode::Decal);

  int32_t type() const override { return kType; }
  float blurX() const { return blurX_; }
  float blurY() const { return blurY_; }
  TileMode tileMode() const { return tileMode_; }
  void setBlurX(float blurX);
  void setBlurY(float blurY);

 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) override;

 private:
  BlurFilter(float blurX, float blurY, TileMode tileMode)
      : blurX_(blurX), blurY_(blurY), tileMode_(tileMode) {}

  float blurX_;
  float blurY_;
  TileMode tileMode_;
};

}  // namespace vexa
