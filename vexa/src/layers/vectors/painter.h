#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/blend_mode.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/gpu/layer_recorder.h"

namespace vexa {

class ColorSource;
class Geometry;
class Shader;
class Shape;
class TextBlob;
class VectorContext;
struct StyledGlyphRun;

// Whether a painter strokes, and how.
struct StrokeInfo {
  bool stroked = false;
  float width = 0;
  int32_t align = 0;
};

// How one glyph run is drawn: as the blob, or as the outline shape when set; each paint in order
// (none: nothing is drawn).
struct GlyphRunDraw {
  std::shared_ptr<TextBlob> textBlob;
  std::shared_ptr<Shape> shape;
  std::vector<LayerPaint> paints;
};

// What a fill or stroke style leaves in a vector context: the geometries present when the style
// ran and their matrices at that moment. Drawing records them painted; a transform that reached a
// geometry after capture (an enclosing group, a repeater) applies to the painted result, stroke
// widths included.
class Painter {
 public:
  virtual ~Painter();

  virtual std::unique_ptr<Painter> clone() const = 0;
  // The shape to record, null to skip; may set the shader and stroke fields of paint.
  virtual std::shared_ptr<Shape> prepareShape(std::shared_ptr<Shape> shape, size_t index,
                                              LayerPaint* paint) = 0;
  virtual GlyphRunDraw prepareGlyphRun(const StyledGlyphRun& run, size_t index) = 0;
  virtual StrokeInfo strokeInfo() const = 0;

  // Takes every geometry of the context with its current matrix.
  void captureGeometries(VectorContext* context);
  // White at the painter's alpha, with its blend mode and placement.
  LayerPaint makeBasePaint() const;
  // The shader laid onto bounds when the colour source fits itself to each geometry.
  std::shared_ptr<Shader> shaderForBounds(const Rect& bounds) const;
  // What reached geometry `index` after capture: current matrix times the inverse of the captured
  // one; the identity when that cannot be inverted.
  Matrix extraMatrix(size_t index) const;
  void draw(LayerRecorder* recorder);

  std::shared_ptr<Shader> shader;
  std::shared_ptr<ColorSource> colorSource;
  BlendMode blendMode = BlendMode::SrcOver;
  float alpha = 1;
  LayerPlacement placement = LayerPlacement::Background;
  std::vector<Geometry*> geometries;
  std::vector<Matrix> matrices;

 protected:
  Painter() = default;
  Painter(const Painter&) = default;
};

}  // namespace vexa
