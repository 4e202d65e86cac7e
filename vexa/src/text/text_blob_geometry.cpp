#include "vexa/src/text/text_blob_geometry.h"

#include <cmath>

#include "vexa/src/core/path.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/text/font_glyphs.h"
#include "vexa/src/text/typeface_base.h"

namespace vexa {
namespace {

constexpr float kNearlyZero = 1.0f / 4096;

Matrix GlyphSpaceMatrix(const Font& font) {
  Matrix matrix = Matrix::MakeScale(font.getSize(), font.getSize());
  if (font.isFauxItalic()) {
    matrix.postSkew(-0.2f, 0);
  }
  return matrix;
}

}  // namespace

Matrix GlyphRunGetMatrix(const GlyphRun& run, size_t i) {
  const float* p = run.positions;
  switch (run.positioning) {
    case GlyphPositioning::Default:
    case GlyphPositioning::Horizontal:
      return Matrix::MakeTrans(p[i], run.y);
    case GlyphPositioning::Point:
      return Matrix::MakeTrans(p[2 * i], p[2 * i + 1]);
    case GlyphPositioning::RSXform: {
      const float* x = p + 4 * i;
      return Matrix::MakeAll(x[0], -x[1], x[2], x[1], x[0], x[3], 0, 0, 1);
    }
    case GlyphPositioning::Matrix: {
      const float* m = p + 6 * i;
      return Matrix::MakeAll(m[0], m[1], m[2], m[3], m[4], m[5], 0, 0, 1);
    }
  }
  return Matrix::I();
}

Rect EstimateTextBlobBounds(const TextBlob& blob) {
  Rect result = Rect::MakeEmpty();
  bool usable = true;
  for (GlyphRunIterator it(&blob); !it.done() && usable; it.next()) {
    const GlyphRun& run = it.run();
    auto typeface = std::dynamic_pointer_cast<TypefaceBase>(run.font.getTypeface());
    Rect box = typeface ? typeface->getBounds() : Rect::MakeEmpty();
    if (box.isEmpty()) {
      result.setEmpty();
      usable = false;
      break;
    }
    if (run.font.isFauxBold()) {
      float outset = FauxBoldScale(run.font.getSize());
      box.outset(outset, outset);
    }
    box = GlyphSpaceMatrix(run.font).mapRect(box);
    Rect runBounds = Rect::MakeEmpty();
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Rect glyph = box;
      switch (run.positioning) {
        case GlyphPositioning::RSXform:
        case GlyphPositioning::Matrix:
          glyph = GlyphRunGetMatrix(run, i).mapRect(box);
          break;
        case GlyphPositioning::Default:
        case GlyphPositioning::Horizontal:
          glyph.offset(run.positions[i], run.y);
          break;
        case GlyphPositioning::Point:
          glyph.offset(run.positions[2 * i], run.positions[2 * i + 1]);
          break;
      }
      if (i == 0) {
        runBounds = glyph;
      } else {
        runBounds.join(glyph);
      }
    }
    if (run.glyphCount > 0) {
      result.join(runBounds);
    }
  }
  if (result.right > result.left && result.bottom > result.top) {
    return result;
  }
  return TextBlobTightBounds(blob, nullptr);
}

Rect TextBlobTightBounds(const TextBlob& blob, const Matrix* matrix) {
  float scale = matrix ? matrix->getMaxScale() : 1.0f;
  if (std::fabs(scale) <= kNearlyZero) {
    return Rect::MakeEmpty();
  }
  const bool rescale = std::fabs(scale - 1) > kNearlyZero;
  Rect bounds = Rect::MakeEmpty();
  for (GlyphRunIterator it(&blob); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    Font font = rescale ? run.font.makeWithSize(run.font.getSize() * scale) : run.font;
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Rect glyphBounds = FontGetBounds(font, run.glyphs[i]);
      Matrix glyphMatrix = GlyphRunGetMatrix(run, i);
      if (rescale) {
        glyphMatrix.preScale(1 / scale, 1 / scale);
      }
      bounds.join(glyphMatrix.mapRect(glyphBounds));
    }
  }
  if (bounds.isEmpty()) {
    return Rect::MakeEmpty();
  }
  return matrix ? matrix->mapRect(bounds) : bounds;
}

bool TextBlobHitTestPoint(const TextBlob& blob, float x, float y, const Stroke* stroke) {
  for (GlyphRunIterator it(&blob); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    const bool outlines = FontHasOutlines(run.font);
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Matrix glyphMatrix = GlyphRunGetMatrix(run, i);
      Point local = {x, y};
      if ((glyphMatrix.getType() & 0x0F) != 0) {
        Matrix inverse;
        if (!glyphMatrix.invert(&inverse)) {
          continue;
        }
        local = inverse.mapXY(x, y);
      }
      if (outlines) {
        Path path;
        if (!FontGetPath(run.font, run.glyphs[i], &path)) {
          continue;
        }
        if (stroke != nullptr) {
          stroke->applyToPath(&path, 1);
        }
        if (path.contains(local.x, local.y)) {
          return true;
        }
      } else {
        Rect bounds = FontGetBounds(run.font, run.glyphs[i]);
        if (stroke != nullptr) {
          stroke->applyToBounds(&bounds, &Matrix::I(), false);
        }
        if (local.x >= bounds.left && local.x < bounds.right && local.y >= bounds.top && local.y < bounds.bottom) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace vexa
