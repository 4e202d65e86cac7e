#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/shape.h"

namespace vexa {

class TextBlob;

// The outlines of every glyph of a text blob as one shape, in the blob's own coordinates, so that
// text can be filled, stroked, clipped and merged like a path.
class TextShape final : public Shape {
 public:
  // Null for a null blob or when no run's typeface has outlines.
  static std::shared_ptr<Shape> Make(std::shared_ptr<TextBlob> textBlob);

  explicit TextShape(std::shared_ptr<TextBlob> textBlob) : textBlob_(std::move(textBlob)) {}

  const std::shared_ptr<TextBlob>& textBlob() const { return textBlob_; }

  PathFillType fillType() const override { return PathFillType::Winding; }
  Type type() const override { return Type::Text; }
  // Glyph outlines made at the font size times the scale, brought back to blob coordinates.
  // Empty for a vanishing scale, or (with a message) when a glyph has no outline.
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override;

 private:
  std::shared_ptr<TextBlob> textBlob_;
};

// A shape and how it is painted: style 0 fills; 1 and 2 stroke, reaching strokeWidth / 2 beyond
// the outline when centred (align 0), strokeWidth outside (2) and nothing inside (1).
struct PaintedShape {
  PaintedShape(std::shared_ptr<Shape> shape, int32_t style, float strokeWidth, int32_t strokeAlign)
      : shape(std::move(shape)),
        style(style),
        strokeWidth(style == 0 ? 0 : strokeWidth),
        strokeAlign(style == 0 ? 0 : strokeAlign) {}

  // How far the painted shape reaches, matrices of matrix shapes applied after the outset.
  Rect getBounds() const;

  std::shared_ptr<Shape> shape;
  int32_t style = 0;
  float strokeWidth = 0;
  int32_t strokeAlign = 0;
};

}  // namespace vexa
