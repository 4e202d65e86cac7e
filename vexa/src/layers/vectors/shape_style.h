#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/layers/vectors/painter.h"
#include "vexa/src/layers/vectors/vector_element.h"

namespace vexa {

class ColorSource;
class PathEffect;

// Base of the fill and stroke styles: a colour source, an alpha and a blend mode. The colour
// source is attached to the same layers as the style, so that its changes reach them.
class ShapeStyle : public VectorElement {
 public:
  const std::shared_ptr<ColorSource>& colorSource() const { return colorSource_; }
  float alpha() const { return alpha_; }
  BlendMode blendMode() const { return blendMode_; }
  void setAlpha(float alpha) { update(&alpha_, alpha); }
  void setBlendMode(BlendMode mode) { update(&blendMode_, mode); }

  void attachToLayer(Layer* layer) override;
  void detachFromLayer(Layer* layer) override;

 protected:
  explicit ShapeStyle(std::shared_ptr<ColorSource> colorSource) : colorSource_(std::move(colorSource)) {}
  // Fills the painter's shared fields; false when the colour source gives no shader.
  bool setUpPainter(Painter* painter, LayerPlacement placement) const;

  std::shared_ptr<ColorSource> colorSource_;
  float alpha_ = 1;
  BlendMode blendMode_ = BlendMode::SrcOver;
};

// Fills every geometry gathered before it.
class FillStyle : public ShapeStyle {
 public:
  // Null without a colour source.
  static std::shared_ptr<FillStyle> Make(std::shared_ptr<ColorSource> colorSource);

  // 0 winding, 1 even-odd; shapes that bring their own non-winding fill type keep it.
  int32_t fillRule() const { return fillRule_; }
  LayerPlacement placement() const { return placement_; }
  void setFillRule(int32_t rule) { update(&fillRule_, rule); }
  void setPlacement(LayerPlacement placement) { update(&placement_, placement); }

  int32_t type() const override { return 4; }
  void apply(VectorContext* context) override;

 private:
  using ShapeStyle::ShapeStyle;
  int32_t fillRule_ = 0;
  LayerPlacement placement_ = LayerPlacement::Background;
};

class FillPainter : public Painter {
 public:
  std::unique_ptr<Painter> clone() const override { return std::make_unique<FillPainter>(*this); }
  // Drops shapes under 0.01 wide or high.
  std::shared_ptr<Shape> prepareShape(std::shared_ptr<Shape> shape, size_t index, LayerPaint* paint) override;
  GlyphRunDraw prepareGlyphRun(const StyledGlyphRun& run, size_t index) override;
  StrokeInfo strokeInfo() const override { return {}; }

  PathFillType fillType = PathFillType::Winding;
};

// Strokes every geometry gathered before it, optionally dashed, centred on the outline or inside
// or outside it (align 0, 1, 2).
class StrokeStyle : public ShapeStyle {
 public:
  // Null without a colour source.
  static std::shared_ptr<StrokeStyle> Make(std::shared_ptr<ColorSource> colorSource);

  const Stroke& stroke() const { return stroke_; }
  const std::vector<float>& dashes() const { return dashes_; }
  float dashOffset() const { return dashOffset_; }
  bool dashAdaptive() const { return dashAdaptive_; }
  int32_t strokeAlign() const { return strokeAlign_; }
  LayerPlacement placement() const { return placement_; }

  void setStrokeWidth(float width);
  void setLineCap(int32_t cap);
  void setLineJoin(int32_t join);
  void setMiterLimit(float limit);
  void setDashes(std::vector<float> dashes);
  void setDashOffset(float offset);
  void setDashAdaptive(bool adaptive);
  void setStrokeAlign(int32_t align) { update(&strokeAlign_, align); }
  void setPlacement(LayerPlacement placement) { update(&placement_, placement); }

  int32_t type() const override { return 5; }
  void apply(VectorContext* context) override;

 private:
  using ShapeStyle::ShapeStyle;
  template <typename T>
  void updateDash(T* field, const T& value) {
    if (update(field, value)) dashEffect_ = nullptr;
  }

  Stroke stroke_;
  std::vector<float> dashes_;
  float dashOffset_ = 0;
  bool dashAdaptive_ = false;
  int32_t strokeAlign_ = 0;
  LayerPlacement placement_ = LayerPlacement::Background;
  std::shared_ptr<PathEffect> dashEffect_;
};

class StrokePainter : public Painter {
 public:
  std::unique_ptr<Painter> clone() const override { return std::make_unique<StrokePainter>(*this); }
  std::shared_ptr<Shape> prepareShape(std::shared_ptr<Shape> shape, size_t index, LayerPaint* paint) override;
  GlyphRunDraw prepareGlyphRun(const StyledGlyphRun& run, size_t index) override;
  StrokeInfo strokeInfo() const override { return {true, stroke.width, strokeAlign}; }

  Stroke stroke;
  std::shared_ptr<PathEffect> pathEffect;
  int32_t strokeAlign = 0;
};

}  // namespace vexa
