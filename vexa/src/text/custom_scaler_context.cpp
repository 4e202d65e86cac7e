#include "vexa/src/text/custom_scaler_context.h"

#include <cmath>

#include "vexa/src/codec/image_codec.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/gpu/path_rasterizer.h"
#include "vexa/src/text/custom_typeface.h"

namespace vexa {
namespace {

constexpr float kFauxItalicSkew = -0.2f;

Matrix GlyphMatrix(float scale, bool fauxItalic) {
  Matrix matrix = Matrix::MakeScale(scale, scale);
  if (fauxItalic) {
    matrix.postSkew(kFauxItalicSkew, 0);
  }
  return matrix;
}

}  // namespace

CustomScalerContext::CustomScalerContext(std::shared_ptr<CustomTypeface> typeface, float size)
    : ScalerContext(typeface, size),
      customTypeface_(typeface.get()),
      textScale_(getSize() / static_cast<float>(typeface->unitsPerEm())) {}

FontMetrics CustomScalerContext::onComputeFontMetrics() const {
  FontMetrics m = customTypeface_->fontMetrics();
  const float s = textScale_;
  for (float* v : {&m.top, &m.ascent, &m.descent, &m.bottom, &m.leading, &m.xMin, &m.xMax, &m.xHeight,
                   &m.capHeight, &m.underlineThickness, &m.underlinePosition}) {
    *v *= s;
  }
  return m;
}

PathScalerContext::PathScalerContext(std::shared_ptr<PathTypeface> typeface, float size)
    : CustomScalerContext(typeface, size),
      pathTypeface_(typeface.get()),
      fauxBoldSize_(FauxBoldScale(getSize()) * getSize()) {}

Rect PathScalerContext::getBounds(GlyphID glyphID, bool fauxBold, bool fauxItalic) const {
  const PathGlyphRecord* record = pathTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->provider == nullptr) {
    return {};
  }
  Rect bounds = record->provider->getBounds();
  if (bounds.isEmpty()) {
    return {};
  }
  bounds = GlyphMatrix(textScale_, fauxItalic).mapRect(bounds);
  if (fauxBold) {
    bounds.outset(fauxBoldSize_, fauxBoldSize_);
  }
  bounds.roundOut();
  return bounds;
}

float PathScalerContext::getAdvance(GlyphID glyphID, bool) const {
  const PathGlyphRecord* record = pathTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->provider == nullptr) {
    return 0;
  }
  return record->advance * textScale_;
}

bool PathScalerContext::generatePath(GlyphID glyphID, bool fauxBold, bool fauxItalic, Path* path) const {
  if (path == nullptr) {
    return false;
  }
  const PathGlyphRecord* record = pathTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->provider == nullptr) {
    path->reset();
    return false;
  }
  *path = record->provider->getPath();
  if (path->isEmpty()) {
    return true;
  }
  path->transform(GlyphMatrix(textScale_, fauxItalic));
  if (fauxBold) {
    Path outline = *path;
    Stroke(fauxBoldSize_, LineCap::Butt, LineJoin::Miter, 4).applyToPath(&outline, 1);
    path->addPath(outline, PathOp::Union);
  }
  return true;
}

Rect PathScalerContext::getImageTransform(GlyphID glyphID, bool fauxBold, const Stroke* stroke,
                                          Matrix* matrix) const {
  Rect bounds = getBounds(glyphID, fauxBold, false);
  if (bounds.isEmpty()) {
    return bounds;
  }
  if (stroke != nullptr) {
    stroke->applyToBounds(&bounds, &Matrix::I(), false);
  }
  if (matrix != nullptr) {
    *matrix = Matrix::MakeTrans(bounds.left, bounds.top);
  }
  return bounds;
}

bool PathScalerContext::readPixels(GlyphID glyphID, bool fauxBold, const Stroke* stroke,
                                   const ImageInfo& dstInfo, void* dstPixels) const {
  if (dstPixels == nullptr || dstInfo.width() <= 0 || dstInfo.colorType() != ColorType::Alpha8) {
    return false;
  }
  const PathGlyphRecord* record = pathTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->provider == nullptr) {
    return false;
  }
  Rect bounds = getImageTransform(glyphID, fauxBold, stroke, nullptr);
  bounds.roundOut();
  int width = static_cast<int>(bounds.width());
  int height = static_cast<int>(bounds.height());
  if (width < 1 || height < 1) {
    return false;
  }
  Matrix matrix = Matrix::MakeScale(textScale_, textScale_);
  matrix.postTranslate(-bounds.left, -bounds.top);
  // Built in font units, so stroke widths are divided by the text scale.
  Path path = record->provider->getPath();
  if (fauxBold && textScale_ != 0) {
    Path outline = path;
    Stroke(fauxBoldSize_ / textScale_, LineCap::Butt, LineJoin::Miter, 4).applyToPath(&outline, 1);
    path.addPath(outline, PathOp::Append);
  }
  if (stroke != nullptr) {
    Stroke scaled = *stroke;
    if (std::fabs(textScale_ - 1) > 1.0f / 4096 && textScale_ != 0) {
      scaled.width /= textScale_;
    }
    scaled.applyToPath(&path, 1);
  }
  path.transform(matrix);
  auto shape = Shape::MakeFrom(path);
  auto rasterizer = PathRasterizer::Make(width, height, shape, true, false);
  if (rasterizer == nullptr) {
    return false;
  }
  // A rasterizer over an empty shape draws nothing; the destination is then left clear.
  if (!rasterizer->readPixels(dstInfo.makeWH(width, height), dstPixels)) {
    dstInfo.makeWH(width, height).clearPixels(dstPixels);
  }
  return true;
}

ImageScalerContext::ImageScalerContext(std::shared_ptr<ImageTypeface> typeface, float size)
    : CustomScalerContext(typeface, size), imageTypeface_(typeface.get()) {}

Rect ImageScalerContext::getBounds(GlyphID glyphID, bool, bool fauxItalic) const {
  const ImageGlyphRecord* record = imageTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->image == nullptr) {
    return {};
  }
  Rect bounds = Rect::MakeXYWH(record->offset.x, record->offset.y, static_cast<float>(record->image->width()),
                               static_cast<float>(record->image->height()));
  return GlyphMatrix(textScale_, fauxItalic).mapRect(bounds);
}

float ImageScalerContext::getAdvance(GlyphID glyphID, bool) const {
  const ImageGlyphRecord* record = imageTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->image == nullptr) {
    return 0;
  }
  return record->advance * textScale_;
}

Rect ImageScalerContext::getImageTransform(GlyphID glyphID, bool, const Stroke*, Matrix* matrix) const {
  const ImageGlyphRecord* record = imageTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->image == nullptr) {
    return {};
  }
  if (matrix != nullptr) {
    *matrix = Matrix::MakeTrans(record->offset.x, record->offset.y);
    matrix->postScale(textScale_, textScale_);
  }
  return Rect::MakeXYWH(record->offset.x, record->offset.y, static_cast<float>(record->image->width()),
                        static_cast<float>(record->image->height()));
}

bool ImageScalerContext::readPixels(GlyphID glyphID, bool, const Stroke*, const ImageInfo& dstInfo,
                                    void* dstPixels) const {
  const ImageGlyphRecord* record = imageTypeface_->getGlyphRecord(glyphID);
  if (record == nullptr || record->image == nullptr || dstPixels == nullptr) {
    return false;
  }
  return record->image->readPixels(dstInfo, dstPixels);
}

float ImageScalerContext::getBackingSize() const {
  return static_cast<float>(customTypeface_->unitsPerEm());
}

}  // namespace vexa
