#include "vexa/src/text/font_glyphs.h"

#include <cmath>

#include "vexa/src/gpu/glyph_image_codec.h"
#include "vexa/src/text/typeface_base.h"

namespace vexa {
namespace {

int32_t SaturateToInt(float value) {
  constexpr float kLimit = 2147483520.0f;
  if (!(value > -kLimit)) {
    return value != value ? 0 : static_cast<int32_t>(-kLimit);
  }
  if (value > kLimit) {
    return static_cast<int32_t>(kLimit);
  }
  return static_cast<int32_t>(value);
}

}  // namespace

std::shared_ptr<ScalerContext> FontScalerContext(const Font& font) {
  auto typeface = std::dynamic_pointer_cast<TypefaceBase>(font.getTypeface());
  return ScalerContext::Make(typeface, font.getSize());
}

bool FontHasColor(const Font& font) {
  auto typeface = std::dynamic_pointer_cast<TypefaceBase>(font.getTypeface());
  return typeface != nullptr && typeface->hasColor();
}

bool FontHasOutlines(const Font& font) {
  auto typeface = std::dynamic_pointer_cast<TypefaceBase>(font.getTypeface());
  return typeface != nullptr && typeface->hasOutlines();
}

FontMetrics FontGetMetrics(const Font& font) {
  return FontScalerContext(font)->getFontMetrics();
}

Rect FontGetBounds(const Font& font, GlyphID glyphID) {
  if (glyphID == 0) {
    return {};
  }
  return FontScalerContext(font)->getBounds(glyphID, font.isFauxBold(), font.isFauxItalic());
}

Point FontGetVerticalOffset(const Font& font, GlyphID glyphID) {
  if (glyphID == 0) {
    return {};
  }
  return FontScalerContext(font)->getVerticalOffset(glyphID);
}

bool FontGetPath(const Font& font, GlyphID glyphID, Path* path) {
  if (glyphID == 0 || path == nullptr) {
    return false;
  }
  return FontScalerContext(font)->generatePath(glyphID, font.isFauxBold(), font.isFauxItalic(), path);
}

std::shared_ptr<ImageCodec> FontGetImage(const Font& font, GlyphID glyphID, const Stroke* stroke, Matrix* matrix) {
  if (glyphID == 0) {
    return nullptr;
  }
  auto context = FontScalerContext(font);
  Rect bounds = context->getImageTransform(glyphID, font.isFauxBold(), stroke, matrix);
  if (!(bounds.right > bounds.left) || !(bounds.bottom > bounds.top)) {
    return nullptr;
  }
  if (matrix != nullptr && font.isFauxItalic()) {
    matrix->preConcat(Matrix::MakeAll(1, -0.2f, 0, 0, 1, 0, 0, 0, 1));
  }
  int width = SaturateToInt(std::ceil(bounds.right - bounds.left));
  int height = SaturateToInt(std::ceil(bounds.bottom - bounds.top));
  return GlyphImageCodec::MakeFrom(width, height, std::move(context), glyphID, font.isFauxBold(), stroke,
                                   Point::Make(bounds.left, bounds.top));
}

}  // namespace vexa
