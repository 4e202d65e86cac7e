#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "vexa/src/core/image_info.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/text/font_metrics.h"

namespace vexa {

class Path;
struct Stroke;
class Typeface;

using GlyphID = uint16_t;

// Outline outset of faux bold as a fraction of the text size: 1/24 up to size 9, 1/32 above 36,
// linear in between.
float FauxBoldScale(float textSize);

// The glyph service of one typeface at one text size. The base class is the empty context: it
// answers empty bounds, zero advances and offsets, no outline, no image and zero metrics.
// Contexts are immutable apart from their once-computed metrics and may be used from any thread;
// implementations serialise their own use of shared font state.
class ScalerContext {
 public:
  // The typeface's shared context for the size (cached by the typeface while someone holds it);
  // the empty context for size 0 or less, for a null typeface, or when the typeface makes none.
  static std::shared_ptr<ScalerContext> Make(const std::shared_ptr<Typeface>& typeface, float size);
  // A context without typeface; negative sizes count as 0 and size 0 is one shared instance.
  static std::shared_ptr<ScalerContext> MakeEmpty(float size);

  ScalerContext(std::shared_ptr<Typeface> typeface, float size);
  virtual ~ScalerContext();
  ScalerContext(const ScalerContext&) = delete;
  ScalerContext& operator=(const ScalerContext&) = delete;

  const std::shared_ptr<Typeface>& getTypeface() const { return typeface_; }
  float getSize() const { return size_; }

  // Glyph bounds in pixels relative to the glyph origin.
  virtual Rect getBounds(GlyphID glyphID, bool fauxBold, bool fauxItalic) const;
  virtual float getAdvance(GlyphID glyphID, bool vertical) const;
  // Offset of the glyph origin for vertical layout.
  virtual Point getVerticalOffset(GlyphID glyphID) const;
  // Writes the glyph outline in pixels into `path`; false when there is none.
  virtual bool generatePath(GlyphID glyphID, bool fauxBold, bool fauxItalic, Path* path) const;
  // Bounds of the glyph image in its own pixels; `matrix`, when given, receives the transform
  // that places the image relative to the glyph origin.
  virtual Rect getImageTransform(GlyphID glyphID, bool fauxBold, const Stroke* stroke, Matrix* matrix) const;
  // Renders the glyph image (bounds as getImageTransform gives them) into the destination.
  virtual bool readPixels(GlyphID glyphID, bool fauxBold, const Stroke* stroke, const ImageInfo& dstInfo,
                          void* dstPixels) const;
  // Pixel size at which the glyph images are produced.
  virtual float getBackingSize() const { return size_; }

  // Computed on first request (safe against concurrent first callers), then cached.
  const FontMetrics& getFontMetrics() const;

 protected:
  virtual FontMetrics onComputeFontMetrics() const { return {}; }

 private:
  std::shared_ptr<Typeface> typeface_;
  float size_ = 0;
  mutable std::once_flag metricsOnce_;
  mutable FontMetrics metrics_;
};

}  // namespace vexa
