#pragma once

#include "vexa/src/core/matrix.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/text_blob.h"

namespace vexa {

struct Stroke;

// The transform of glyph i of a run: a translation for Default, Horizontal and Point runs, the
// rotation-scale for RSXform and the six values for Matrix runs; the identity otherwise.
Matrix GlyphRunGetMatrix(const GlyphRun& run, size_t index);

// Fast bounds from each typeface's em box (outset for faux bold, slanted for faux italic) placed
// at every glyph; falls back to the tight bounds when a typeface gives no box.
Rect EstimateTextBlobBounds(const TextBlob& blob);

// Union of the real glyph bounds, measured at the device scale of `matrix` (so that hinting and
// faux effects match what is drawn) and mapped through it. (0, 0, 0, 0) when empty or when the
// matrix scales to nothing.
Rect TextBlobTightBounds(const TextBlob& blob, const Matrix* matrix);

// Whether the point (blob coordinates) falls on a glyph: inside its outline for outline fonts,
// inside its bounds for image glyphs; glyphs are thickened by the stroke when one is given.
bool TextBlobHitTestPoint(const TextBlob& blob, float x, float y, const Stroke* stroke);

}  // namespace vexa
