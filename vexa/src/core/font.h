#pragma once

#include <cstdint>
#include <memory>

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/text/font_metrics.h"
#include "vexa/src/text/scaler_context.h"
#include "vexa/src/text/typeface.h"

namespace vexa {

class ImageCodec;
struct Stroke;

// A typeface at a size, with faux styles: a plain value whose glyph questions are answered by the
// scaler context shared by every font of the same typeface and size (copies share it too). The
// typeface and the size are those of the context. Glyph 0 (no glyph) is answered here with the
// neutral result, without asking the context.
class Font {
 public:
  static constexpr float kDefaultSize = 12.0f;

  // No typeface, size 12.
  Font();
  // A null typeface gives the empty context of the size. Negative sizes count as 0.
  explicit Font(std::shared_ptr<Typeface> typeface, float size = kDefaultSize);

  // Null for a font without typeface.
  const std::shared_ptr<Typeface>& getTypeface() const { return scalerContext_->getTypeface(); }
  float getSize() const { return scalerContext_->getSize(); }
  const std::shared_ptr<ScalerContext>& getScalerContext() const { return scalerContext_; }

  // Clamps to at least 0; keeps the context when the size is unchanged.
  void setSize(float size);
  Font makeWithSize(float size) const {
    Font font = *this;
    font.setSize(size);
    return font;
  }
  // Keeps the context when the typeface is the same object.
  void setTypeface(std::shared_ptr<Typeface> typeface);

  bool isFauxBold() const { return fauxBold_; }
  void setFauxBold(bool fauxBold) { fauxBold_ = fauxBold; }
  bool isFauxItalic() const { return fauxItalic_; }
  void setFauxItalic(bool fauxItalic) { fauxItalic_ = fauxItalic; }

  // False without a typeface.
  bool hasColor() const;
  bool hasOutlines() const;
  // 0 without a typeface or when the typeface has no glyph.
  uint16_t getGlyphID(int32_t unichar) const;
  // Zero metrics for a font without typeface; computed once per scaler context.
  const FontMetrics& getMetrics() const { return scalerContext_->getFontMetrics(); }
  // With faux bold and italic; empty for glyph 0.
  Rect getBounds(GlyphID glyphID) const;
  // 0 for glyph 0.
  float getAdvance(GlyphID glyphID, bool vertical = false) const;
  // Offset of the glyph origin for vertical layout; (0, 0) for glyph 0.
  Point getVerticalOffset(GlyphID glyphID) const;
  // Outline with faux bold and italic; false (path untouched) for glyph 0 or without outline.
  bool getPath(GlyphID glyphID, Path* path) const;
  // A codec that renders the glyph, or null for glyph 0 or an empty image. `matrix`, when given,
  // receives the transform that draws the image (faux italic is applied to it, not to the pixels).
  std::shared_ptr<ImageCodec> getImage(GlyphID glyphID, const Stroke* stroke, Matrix* matrix) const;

  // Same typeface object, equal sizes (so NaN never equals) and equal faux flags.
  friend bool operator==(const Font& a, const Font& b) {
    return a.getTypeface() == b.getTypeface() && a.getSize() == b.getSize() && a.fauxBold_ == b.fauxBold_ &&
           a.fauxItalic_ == b.fauxItalic_;
  }
  friend bool operator!=(const Font& a, const Font& b) { return !(a == b); }

 private:
  static std::shared_ptr<ScalerContext> ContextFor(const std::shared_ptr<Typeface>& typeface, float size);

  std::shared_ptr<ScalerContext> scalerContext_;  // never null
  bool fauxBold_ = false;
  bool fauxItalic_ = false;
};

}  // namespace vexa
