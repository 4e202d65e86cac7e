#pragma once

#include <memory>

#include "vexa/src/core/font.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/text/font_metrics.h"
#include "vexa/src/text/scaler_context.h"

namespace vexa {

class ImageCodec;
struct Stroke;

// The glyph services of a Font beyond text layout, answered by the scaler context of its
// typeface and size (the empty context when the typeface is not a TypefaceBase or is null).
// Glyph 0 is answered here with the neutral result, without asking the context.
std::shared_ptr<ScalerContext> FontScalerContext(const Font& font);
bool FontHasColor(const Font& font);
bool FontHasOutlines(const Font& font);
// Computed once per scaler context.
FontMetrics FontGetMetrics(const Font& font);
// Bounds with the font's faux bold and italic; empty for glyph 0.
Rect FontGetBounds(const Font& font, GlyphID glyphID);
Point FontGetVerticalOffset(const Font& font, GlyphID glyphID);
// Outline with faux bold and italic; false (path untouched) for glyph 0.
bool FontGetPath(const Font& font, GlyphID glyphID, Path* path);
// A codec that renders the glyph, or null for glyph 0 or an empty image. `matrix`, when given,
// receives the transform that draws the image (faux italic is applied to it, not to the pixels).
std::shared_ptr<ImageCodec> FontGetImage(const Font& font, GlyphID glyphID, const Stroke* stroke, Matrix* matrix);

}  // namespace vexa
