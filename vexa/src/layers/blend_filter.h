#pragma once

#include <memory>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/color.h"
#include "vexa/src/layers/layer_filter.h"

namespace vexa {

// Blends one colour over the layer's image.
class BlendFilter : public LayerFilter {
 public:
  static std::shared_ptr<BlendFilter> Make(const Color& color, BlendMode blendMode);

  int32_t type() const override { return 1; }
  const Color& color() const { return color_; }
  BlendMode blendMode() const { return blendMode_; }
  void setColor(const Color& color);

 protected:
  std::shared_ptr<ImageFilter> onCreateImageFilter(float scale) override;

 private:
  BlendFilter(const Color& color, BlendMode blendMode) : color_(color), blendMode_(blendMode) {}

  Color color_;
  BlendMode blendMode_ = BlendMode::SrcOver;
};

}  // namespace vexa
