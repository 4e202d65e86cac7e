#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/font.h"
#include "vexa/src/core/shape.h"

namespace vexa {

// The outline of one glyph of a font, computed at the resolution asked for and brought back to
// the font's size. Keyed by typeface, size, faux styles and glyph, so that every GPU cache finds
// the same glyph again.
class GlyphShape final : public Shape {
 public:
  // Null for glyph 0 or a font without outlines.
  static std::shared_ptr<Shape> Make(Font font, uint16_t glyphID);

  GlyphShape(Font font, uint16_t glyphID) : font_(std::move(font)), glyphID_(glyphID) {}

  const Font& font() const { return font_; }
  uint16_t glyphID() const { return glyphID_; }

  PathFillType fillType() const override { return PathFillType::Winding; }
  Type type() const override { return Type::Glyph; }
  UniqueKey getUniqueKey() const override;
  Path getPath(float resolutionScale) const override;
  using Shape::getPath;

 protected:
  Rect onGetBounds() const override { return font_.getBounds(glyphID_); }

 private:
  Font font_;
  uint16_t glyphID_ = 0;
};

}  // namespace vexa
