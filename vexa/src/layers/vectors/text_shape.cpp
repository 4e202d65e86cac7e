#include "vexa/src/layers/vectors/text_shape.h"

#include <cmath>

#include "vexa/src/core/print_error.h"
#include "vexa/src/core/text_blob.h"

namespace vexa {
namespace {

constexpr float kNearlyZero = 1.0f / 4096.0f;

bool HasOutlines(const Font& font) {
  return font.getTypeface() != nullptr && font.hasOutlines();
}

}  // namespace

std::shared_ptr<Shape> TextShape::Make(std::shared_ptr<TextBlob> textBlob) {
  if (textBlob == nullptr) return nullptr;
  for (GlyphRunIterator it(textBlob.get()); !it.done(); it.next()) {
    if (HasOutlines(it.run().font)) return std::make_shared<TextShape>(std::move(textBlob));
  }
  return nullptr;
}

Rect TextShape::onGetBounds() const {
  return textBlob_->getBounds();
}

Path TextShape::getPath(float resolutionScale) const {
  if (std::fabs(resolutionScale) <= kNearlyZero) return {};
  const float s = resolutionScale;
  const Matrix scaleMatrix = Matrix::MakeScale(s, s);
  Path result;
  for (GlyphRunIterator it(textBlob_.get()); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    if (!HasOutlines(run.font)) continue;
    const Font font =
        std::fabs(s - 1) > kNearlyZero ? run.font.makeWithSize(run.font.getSize() * s) : run.font;
    for (size_t i = 0; i < run.glyphCount; ++i) {
      Path glyphPath;
      if (!font.getPath(run.glyphs[i], &glyphPath)) {
        PrintError("TextShape::getPath() Failed to get path for glyph!");
        return {};
      }
      Matrix matrix = run.getMatrix(i);
      matrix.preScale(1 / s, 1 / s);
      matrix.postConcat(scaleMatrix);
      glyphPath.transform(matrix);
      result.addPath(glyphPath);
    }
  }
  result.transform(Matrix::MakeScale(1 / s, 1 / s));
  return result;
}

Rect PaintedShape::getBounds() const {
  Matrix matrix = Matrix::I();
  std::shared_ptr<Shape> inner = shape;
  while (auto matrixShape = Shape::AsMatrixShape(inner)) {
    matrix.preConcat(matrixShape->matrix());
    inner = matrixShape->shape();
  }
  if (inner == nullptr) return Rect::MakeEmpty();
  Rect bounds = inner->getPath().getBounds();
  if (style == 1 || style == 2) {
    const float outset = strokeAlign == 0 ? strokeWidth / 2 : (strokeAlign == 2 ? strokeWidth : 0);
    bounds.outset(outset, outset);
  }
  return matrix.mapRect(bounds);
}

}  // namespace vexa
