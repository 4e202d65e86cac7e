#include "vexa/src/core/font.h"

#include <cmath>

#include "vexa/src/core/saturate.h"
#include "vexa/src/gpu/glyph_image_codec.h"

namespace vexa {

std::shared_ptr<ScalerContext> Font::ContextFor(const std::shared_ptr<Typeface>& typeface, float size) {
  if (size < 0) {
    size = 0;
  }
  if (typeface == nullptr) {
    return ScalerContext::MakeEmpty(size);
  }
  auto context = typeface->getScalerContext(size);
  if (context->getTypeface() == nullptr) {
    // The typeface answers size 0 with the shared empty context, which forgets the typeface; a
    // font keeps it (its glyphs still measure as nothing) so that a later size brings it back.
    return std::make_shared<ScalerContext>(typeface, size);
  }
  return context;
}

Font::Font() {
  static const auto defaultContext = ScalerContext::MakeEmpty(kDefaultSize);
  scalerContext_ = defaultContext;
}

Font::Font(std::shared_ptr<Typeface> typeface, float size) : scalerContext_(ContextFor(typeface, size)) {}

void Font::setSize(float size) {
  if (size < 0) {
    size = 0;
  }
  if (size == getSize()) {
    return;
  }
  scalerContext_ = ContextFor(getTypeface(), size);
}

void Font::setTypeface(std::shared_ptr<Typeface> typeface) {
  if (typeface == getTypeface()) {
    return;
  }
  scalerContext_ = ContextFor(typeface, getSize());
}

bool Font::hasColor() const {
  const auto& typeface = getTypeface();
  return typeface != nullptr && typeface->hasColor();
}

bool Font::hasOutlines() const {
  const auto& typeface = getTypeface();
  return typeface != nullptr && typeface->hasOutlines();
}

uint16_t Font::getGlyphID(int32_t unichar) const {
  const auto& typeface = getTypeface();
  return typeface != nullptr ? typeface->getGlyphID(unichar) : 0;
}

Rect Font::getBounds(GlyphID glyphID) const {
  if (glyphID == 0) {
    return {};
  }
  return scalerContext_->getBounds(glyphID, fauxBold_, fauxItalic_);
}

float Font::getAdvance(GlyphID glyphID, bool vertical) const {
  if (glyphID == 0) {
    return 0;
  }
  return scalerContext_->getAdvance(glyphID, vertical);
}

Point Font::getVerticalOffset(GlyphID glyphID) const {
  if (glyphID == 0) {
    return {};
  }
  return scalerContext_->getVerticalOffset(glyphID);
}

bool Font::getPath(GlyphID glyphID, Path* path) const {
  if (glyphID == 0 || path == nullptr) {
    return false;
  }
  return scalerContext_->generatePath(glyphID, fauxBold_, fauxItalic_, path);
}

std::shared_ptr<ImageCodec> Font::getImage(GlyphID glyphID, const Stroke* stroke, Matrix* matrix) const {
  if (glyphID == 0) {
    return nullptr;
  }
  Rect bounds = scalerContext_->getImageTransform(glyphID, fauxBold_, stroke, matrix);
  if (!(bounds.right > bounds.left) || !(bounds.bottom > bounds.top)) {
    return nullptr;
  }
  if (matrix != nullptr && fauxItalic_) {
    matrix->preConcat(Matrix::MakeAll(1, -0.2f, 0, 0, 1, 0, 0, 0, 1));
  }
  int width = SaturateToInt32(std::ceil(bounds.right - bounds.left));
  int height = SaturateToInt32(std::ceil(bounds.bottom - bounds.top));
  return GlyphImageCodec::Make(width, height, scalerContext_, glyphID, fauxBold_, stroke,
                               Point::Make(bounds.left, bounds.top));
}

}  // namespace vexa
