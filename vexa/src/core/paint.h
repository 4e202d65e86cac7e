#pragma once

#include <memory>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/color.h"
#include "vexa/src/core/shader.h"

namespace vexa {

class Matrix;

// How a draw colours and blends its pixels. A plain value; copies share the shader and filters.
class Paint {
 public:
  Paint() = default;

  const Color& getColor() const { return color_; }
  void setColor(const Color& color) { color_ = color; }
  float getAlpha() const { return color_.alpha; }
  void setAlpha(float alpha) { color_.alpha = alpha; }
  BlendMode getBlendMode() const { return blendMode_; }
  void setBlendMode(BlendMode mode) { blendMode_ = mode; }
  bool isAntiAlias() const { return antiAlias_; }
  void setAntiAlias(bool antiAlias) { antiAlias_ = antiAlias; }

  const std::shared_ptr<Shader>& getShader() const { return shader_; }
  // A shader that paints one constant colour is folded into the colour (alpha multiplied in) and
  // not kept.
  void setShader(std::shared_ptr<Shader> shader);
  const std::shared_ptr<MaskFilter>& getMaskFilter() const { return maskFilter_; }
  void setMaskFilter(std::shared_ptr<MaskFilter> maskFilter) { maskFilter_ = std::move(maskFilter); }
  const std::shared_ptr<ColorFilter>& getColorFilter() const { return colorFilter_; }
  void setColorFilter(std::shared_ptr<ColorFilter> colorFilter) { colorFilter_ = std::move(colorFilter); }

  // Drawing with this paint replaces the destination completely.
  bool isOpaque() const;
  // Drawing with this paint changes nothing.
  bool nothingToDraw() const;
  // A copy whose shader and mask filter work in the coordinates that `matrix` maps from.
  Paint makeWithMatrix(const Matrix& matrix) const;

 private:
  Color color_ = Color::Black();
  BlendMode blendMode_ = BlendMode::SrcOver;
  bool antiAlias_ = true;
  std::shared_ptr<Shader> shader_;
  std::shared_ptr<MaskFilter> maskFilter_;
  std::shared_ptr<ColorFilter> colorFilter_;
};

}  // namespace vexa
