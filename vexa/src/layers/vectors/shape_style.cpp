#include "vexa/src/layers/vectors/shape_style.h"

#include "vexa/src/core/path_effect.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/layers/vectors/color_source.h"
#include "vexa/src/layers/vectors/text_shape.h"

namespace vexa {
namespace {

// A winding shape filled by another rule.
class FillTypeShape final : public Shape {
 public:
  FillTypeShape(std::shared_ptr<Shape> shape, PathFillType fillType)
      : shape_(std::move(shape)), fillType_(fillType) {}

  PathFillType fillType() const override { return fillType_; }
  Type type() const override { return Type::FillType; }
  Path getPath(float resolutionScale) const override {
    auto path = shape_->getPath(resolutionScale);
    path.setFillType(fillType_);
    return path;
  }
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override { return BoundsOf(*shape_); }

 private:
  std::shared_ptr<Shape> shape_;
  PathFillType fillType_;
};

// The plain paint at `alpha`, then, for an override colour of strength factor, the colour laid
// over it: a full override replaces the plain paint.
void AddOverridePaints(const LayerPaint& base, const Color& color, float factor, GlyphRunDraw* result) {
  if (factor < 1) result->paints.push_back(base);
  if (factor > 0) {
    LayerPaint paint = base;
    paint.blendMode = BlendMode::SrcOver;
    paint.shader = Shader::MakeColorShader({color.red, color.green, color.blue, factor});
    result->paints.push_back(std::move(paint));
  }
}

}  // namespace

void ShapeStyle::attachToLayer(Layer* layer) {
  VectorElement::attachToLayer(layer);
  if (colorSource_ != nullptr) colorSource_->attachToLayer(layer);
}

void ShapeStyle::detachFromLayer(Layer* layer) {
  VectorElement::detachFromLayer(layer);
  if (colorSource_ != nullptr) colorSource_->detachFromLayer(layer);
}

bool ShapeStyle::setUpPainter(Painter* painter, LayerPlacement placement) const {
  painter->shader = colorSource_->getShader();
  if (painter->shader == nullptr) return false;
  painter->colorSource = colorSource_;
  painter->blendMode = blendMode_;
  painter->alpha = alpha_;
  painter->placement = placement;
  return true;
}

std::shared_ptr<FillStyle> FillStyle::Make(std::shared_ptr<ColorSource> colorSource) {
  if (colorSource == nullptr) return nullptr;
  return std::shared_ptr<FillStyle>(new FillStyle(std::move(colorSource)));
}

void FillStyle::apply(VectorContext* context) {
  if (colorSource_ == nullptr || context->geometries.empty()) return;
  auto painter = std::make_unique<FillPainter>();
  if (!setUpPainter(painter.get(), placement_)) return;
  painter->fillType = fillRule_ == 1 ? PathFillType::EvenOdd : PathFillType::Winding;
  painter->captureGeometries(context);
  context->painters.push_back(std::move(painter));
}

std::shared_ptr<Shape> FillPainter::prepareShape(std::shared_ptr<Shape> shape, size_t, LayerPaint* paint) {
  const Rect bounds = shape->getPath().getBounds();
  if (!(bounds.width() >= 0.01f) || !(bounds.height() >= 0.01f)) return nullptr;
  if (shape->fillType() == PathFillType::Winding && fillType != PathFillType::Winding) {
    shape = std::make_shared<FillTypeShape>(std::move(shape), fillType);
  }
  paint->shader = shaderForBounds(bounds);
  return shape;
}

GlyphRunDraw FillPainter::prepareGlyphRun(const StyledGlyphRun& run, size_t) {
  GlyphRunDraw result;
  if (run.textBlob == nullptr) return result;
  result.textBlob = run.textBlob;
  LayerPaint base = makeBasePaint();
  base.color.alpha = alpha * run.alpha;
  base.shader = shaderForBounds(run.textBlob->getBounds());
  AddOverridePaints(base, run.fillColor, run.fillColor.alpha, &result);
  return result;
}

std::shared_ptr<StrokeStyle> StrokeStyle::Make(std::shared_ptr<ColorSource> colorSource) {
  if (colorSource == nullptr) return nullptr;
  return std::shared_ptr<StrokeStyle>(new StrokeStyle(std::move(colorSource)));
}

void StrokeStyle::setStrokeWidth(float width) {
  updateDash(&stroke_.width, width);
}

void StrokeStyle::setLineCap(int32_t cap) {
  updateDash(&stroke_.cap, static_cast<LineCap>(cap));
}

void StrokeStyle::setLineJoin(int32_t join) {
  update(&stroke_.join, static_cast<LineJoin>(join));
}

void StrokeStyle::setMiterLimit(float limit) {
  update(&stroke_.miterLimit, limit);
}

void StrokeStyle::setDashes(std::vector<float> dashes) {
  if (dashes == dashes_) return;
  dashes_ = std::move(dashes);
  dashEffect_ = nullptr;
  invalidateContent();
}

void StrokeStyle::setDashOffset(float offset) {
  updateDash(&dashOffset_, offset);
}

void StrokeStyle::setDashAdaptive(bool adaptive) {
  updateDash(&dashAdaptive_, adaptive);
}

void StrokeStyle::apply(VectorContext* context) {
  if (colorSource_ == nullptr || !(stroke_.width > 0) || context->geometries.empty()) return;
  auto painter = std::make_unique<StrokePainter>();
  if (!setUpPainter(painter.get(), placement_)) return;
  painter->stroke = stroke_;
  painter->strokeAlign = strokeAlign_;
  if (dashEffect_ == nullptr && !dashes_.empty()) {
    dashEffect_ = makeDashEffect(dashes_, dashOffset_, dashAdaptive_, stroke_);
  }
  painter->pathEffect = dashEffect_;
  painter->captureGeometries(context);
  context->painters.push_back(std::move(painter));
}

std::shared_ptr<Shape> StrokePainter::prepareShape(std::shared_ptr<Shape> shape, size_t, LayerPaint* paint) {
  paint->shader = shaderForBounds(shape->getPath().getBounds());
  paint->style = 1;
  paint->stroke = stroke;
  paint->strokeAlign = static_cast<StrokeAlign>(strokeAlign);
  paint->pathEffect = pathEffect;
  return shape;
}

GlyphRunDraw StrokePainter::prepareGlyphRun(const StyledGlyphRun& run, size_t) {
  GlyphRunDraw result;
  if (run.textBlob == nullptr) return result;
  float width = stroke.width;
  if (run.strokeWidthFactor > 0) {
    width = run.strokeWidthFactor >= 1 ? run.strokeWidth
                                       : width + (run.strokeWidth - width) * run.strokeWidthFactor;
  }
  if (pathEffect != nullptr || strokeAlign != 0) {
    result.shape = TextShape::Make(run.textBlob);
    if (result.shape == nullptr) return result;
  } else {
    result.textBlob = run.textBlob;
  }
  LayerPaint base = makeBasePaint();
  base.color.alpha = alpha * run.alpha;
  base.shader = shaderForBounds(run.textBlob->getBounds());
  base.style = 1;
  base.stroke = stroke;
  base.stroke.width = width;
  base.strokeAlign = static_cast<StrokeAlign>(strokeAlign);
  base.pathEffect = pathEffect;
  AddOverridePaints(base, run.strokeColor, run.strokeColor.alpha, &result);
  return result;
}

}  // namespace vexa
