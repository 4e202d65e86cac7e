#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/layers/layer_property.h"

namespace vexa {

class Painter;
class Shape;
class TextBlob;
class VectorContext;

// A layer property whose setters change what its owners draw.
class ContentProperty : public LayerProperty {
 protected:
  // Stores value in field and invalidates the owners' content when it differs (a NaN always
  // does); false when nothing changed.
  template <typename T>
  bool update(T* field, const T& value) {
    if (*field == value) return false;
    *field = value;
    invalidateContent();
    return true;
  }
};

// One element of a vector layer's content: shapes and text add geometries to the context,
// modifiers rewrite what was gathered so far, fill and stroke styles leave painters that capture
// the geometries present when they run. Shared; one element may sit in several containers and be
// attached to several layers.
class VectorElement : public ContentProperty {
 public:
  bool enabled() const { return enabled_; }
  // Containers skip disabled elements.
  void setEnabled(bool enabled);

  virtual int32_t type() const = 0;
  virtual void apply(VectorContext* context) = 0;

 private:
  bool enabled_ = true;
};

// The per-glyph overrides text modifiers blend in. A colour's alpha and the width factor are the
// strength of their override (0 none, 1 full); alpha multiplies the painter's.
struct GlyphStyle {
  Color fillColor = Color::Transparent();
  Color strokeColor = Color::Transparent();
  float strokeWidth = 0;
  float strokeWidthFactor = 0;
  float alpha = 1;

  friend bool operator==(const GlyphStyle& a, const GlyphStyle& b) {
    return a.fillColor == b.fillColor && a.strokeColor == b.strokeColor && a.strokeWidth == b.strokeWidth &&
           a.strokeWidthFactor == b.strokeWidthFactor && a.alpha == b.alpha;
  }
};

// One glyph of exploded text.
struct StyledGlyph : GlyphStyle {
  uint16_t glyphID = 0;
  Font font;
  // Centre of per-glyph transforms, in the glyph's own space.
  Point anchor = {};
  // Placement of the glyph inside its geometry.
  Matrix matrix;
};

// A run of glyphs sharing their overrides, as painters draw it.
struct StyledGlyphRun : GlyphStyle {
  std::shared_ptr<TextBlob> textBlob;
  Matrix matrix;
};

// A shape or a piece of text placed by a matrix, owned by a vector context. Text is either a
// blob (with optional per-glyph anchor offsets) or exploded glyph records.
class Geometry {
 public:
  Matrix matrix;
  std::shared_ptr<Shape> shape;
  std::shared_ptr<TextBlob> textBlob;
  std::vector<Point> anchors;
  std::vector<StyledGlyph> glyphs;
  // Built from the text on demand.
  std::vector<StyledGlyphRun> glyphRuns;

  // The most compact blob that places every glyph as its matrix says, and the matrix to draw it
  // with; null for no glyphs.
  static std::shared_ptr<TextBlob> MakeTextBlob(const StyledGlyph* glyphs, size_t count, Matrix* matrix);

  bool isText() const { return textBlob != nullptr || !glyphs.empty(); }
  // Same placement, shape and text; the run cache is rebuilt on demand.
  std::unique_ptr<Geometry> clone() const;
  // The shape, or the outline of the text (cached); null when there is neither.
  std::shared_ptr<Shape> getShape();
  // Text becomes its outline shape.
  void convertToShape();
  // Explodes the blob into glyph records, anchored by default at the middle of each advance.
  void convertToGlyphs();
  const std::vector<StyledGlyphRun>& getGlyphRuns();
};

// What running an element list gathers: geometries, and painters that will draw them. Made for
// one run and destroyed with everything in it; painters point into the geometry list.
class VectorContext {
 public:
  VectorContext();
  ~VectorContext();
  VectorContext(const VectorContext&) = delete;
  VectorContext& operator=(const VectorContext&) = delete;

  std::vector<std::unique_ptr<Geometry>> geometries;
  std::vector<std::unique_ptr<Painter>> painters;

  // Null shapes and blobs are dropped.
  void addShape(std::shared_ptr<Shape> shape);
  void addShape(std::shared_ptr<Shape> shape, const Point& position);
  void addTextBlob(std::shared_ptr<TextBlob> blob, const Point& position, const std::vector<Point>& anchors);
  // Every geometry, text turned into outlines first.
  std::vector<Geometry*> getShapeGeometries();
  // The text geometries, exploded into glyph records first.
  std::vector<Geometry*> getGlyphGeometries();
};

// Runs the enabled elements in order against the context.
void ApplyElements(const std::vector<std::shared_ptr<VectorElement>>& elements, VectorContext* context);

}  // namespace vexa
