// Text, picture and layer draws of the GPU render context.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/font.h"
#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/path.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_image.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/text_blob.h"
#include "vexa/src/gpu/atlas_manager.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/glyph_image_codec.h"
#include "vexa/src/gpu/glyph_shape.h"
#include "vexa/src/gpu/ops_recorder.h"
#include "vexa/src/gpu/path_rasterizer.h"
#include "vexa/src/gpu/render_context.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/strike_cache.h"
#include "vexa/src/text/custom_typeface.h"
#include "vexa/src/text/scaler_context.h"
#include "vexa/src/text/typeface.h"

namespace vexa {
namespace {

constexpr float kNearlyZero = 1.0f / 4096.0f;
// Largest glyph image placed in an atlas, and the size the reduced-size fallback shrinks to.
constexpr float kMaxAtlasGlyphSize = 256.0f;
constexpr float kMaxReducedGlyphSize = 254.0f;
// The largest float below 2^31: layer image sizes are clamped to it before becoming integers.
constexpr float kMaxLayerSize = 2147483520.0f;

bool IsRSXformOrMatrix(GlyphPositioning positioning) {
  return positioning == GlyphPositioning::RSXform || positioning == GlyphPositioning::Matrix;
}

bool BoldFlag(const Font& font) {
  return font.isFauxBold() && !font.hasColor();
}

uint32_t TypefaceIdentity(const Typeface& typeface) {
  if (typeface.isCustom()) {
    return static_cast<const CustomTypeface&>(typeface).builderID();
  }
  return typeface.uniqueID();
}

// One typeface at one device size and style; colour glyphs never carry a stroke.
BytesKey StrikeKey(const Font& font, const Stroke* stroke) {
  BytesKey key(5);
  key.write(TypefaceIdentity(*font.getTypeface()));
  key.write(font.getScalerContext()->getBackingSize());
  const uint32_t bold = BoldFlag(font) ? 1 : 0;
  if (stroke != nullptr) {
    key.write(stroke->width);
    key.write(stroke->miterLimit);
    key.write((static_cast<uint32_t>(stroke->cap) & 3) | ((static_cast<uint32_t>(stroke->join) & 3) << 2) |
              (bold << 4));
  } else {
    key.write(bold);
  }
  return key;
}

Rect OutsetByStroke(Rect bounds, const Stroke* stroke) {
  if (stroke != nullptr) {
    stroke->applyToBounds(&bounds, nullptr);
  }
  return bounds;
}

struct GlyphImage {
  std::shared_ptr<ImageCodec> codec;
  Point offset;
  bool empty = false;
  bool tooLarge = false;
};

// The image of one glyph at the device font's size, with its offset from the glyph origin.
GlyphImage MakeGlyphImage(const Font& font, GlyphID glyphID, const Stroke* stroke) {
  GlyphImage result;
  if (glyphID == 0) {
    return result;
  }
  const auto& scaler = font.getScalerContext();
  const bool bold = BoldFlag(font);
  Rect bounds = scaler->getImageTransform(glyphID, bold, stroke, nullptr);
  if (!bounds.isEmpty()) {
    if (bounds.width() > kMaxAtlasGlyphSize || bounds.height() > kMaxAtlasGlyphSize) {
      result.tooLarge = true;
      return result;
    }
    result.offset = {bounds.left, bounds.top};
    result.codec = GlyphImageCodec::Make(static_cast<int>(std::ceil(bounds.width())),
                                         static_cast<int>(std::ceil(bounds.height())), scaler, glyphID, bold,
                                         stroke, result.offset);
    return result;
  }
  // No scaler image: rasterise the outline. Faux italic goes into the quad matrix instead.
  Font upright = font;
  upright.setFauxItalic(false);
  auto shape = GlyphShape::Make(upright, glyphID);
  if (shape == nullptr) {
    return result;
  }
  bounds = shape->getBounds();
  if (bounds.isEmpty()) {
    result.empty = true;
    return result;
  }
  if (stroke != nullptr) {
    stroke->applyToBounds(&bounds, nullptr);
    shape = Shape::ApplyStroke(std::move(shape), stroke);
  }
  if (bounds.width() > kMaxAtlasGlyphSize || bounds.height() > kMaxAtlasGlyphSize) {
    result.tooLarge = true;
    return result;
  }
  shape = Shape::ApplyMatrix(std::move(shape), Matrix::MakeTrans(-bounds.left, -bounds.top));
  result.offset = {bounds.left, bounds.top};
  result.codec =
      PathRasterizer::Make(static_cast<int>(std::ceil(bounds.width())),
                           static_cast<int>(std::ceil(bounds.height())), std::move(shape), true, true);
  return result;
}

// Maps the glyph's atlas cell (page coordinates, left-top p) onto the glyph under the matrix.
Matrix MakeGlyphQuadMatrix(const Point& p, const Matrix& matrix, const GlyphRun& run, size_t index, float k,
                           const Point& offset, bool fauxItalic, bool snap) {
  const float skew = fauxItalic ? -0.2f * k : 0.0f;
  const float tx = (offset.x - p.x) * k + skew * (offset.y - p.y);
  const float ty = (offset.y - p.y) * k;
  Matrix m;
  if (!IsRSXformOrMatrix(run.positioning)) {
    const Point position = run.getPosition(index);
    m.setAll(k, skew, tx + position.x, 0, k, ty + position.y);
    m.postConcat(matrix);
    if (snap) {
      // The glyph's origin and its image offset are rounded apart, from values that do not pass
      // through the atlas cell: a corner computed through the cell carries float error that
      // tips an origin on a half pixel either way depending on where the glyph was packed.
      const Point corner = m.mapXY(p.x, p.y);
      const float deviceX = std::round(position.x * matrix.getScaleX() + matrix.getTranslateX()) +
                            std::round(k * matrix.getScaleX() * offset.x);
      const float deviceY = std::round(position.y * matrix.getScaleX() + matrix.getTranslateY()) +
                            std::round(k * matrix.getScaleX() * offset.y);
      m.postTranslate(deviceX - corner.x, deviceY - corner.y);
    }
  } else {
    m.setAll(k, skew, tx, 0, k, ty);
    m.postConcat(run.getMatrix(index));
    m.postConcat(matrix);
    if (snap) {
      // As above: the origin and the image offset rounded apart, neither through the cell.
      Matrix placement = run.getMatrix(index);
      placement.postConcat(matrix);
      const Point origin = placement.mapXY(0, 0);
      const Point image = placement.mapXY(k * offset.x, k * offset.y);
      const Point corner = m.mapXY(p.x, p.y);
      m.postTranslate(std::round(origin.x) + std::round(image.x - origin.x) - corner.x,
                      std::round(origin.y) + std::round(image.y - origin.y) - corner.y);
    }
  }
  return m;
}

float MaxGlyphSize(const Font& font, const GlyphRun& run, const std::vector<size_t>& indices,
                   const Stroke* stroke) {
  float size = 0;
  for (size_t i : indices) {
    Rect bounds = OutsetByStroke(font.getBounds(run.glyphs[i]), stroke);
    if (!bounds.isEmpty()) {
      size = std::max(size, std::max(bounds.width(), bounds.height()));
    }
  }
  return size;
}

// The font and stroke at device size, for a matrix of maximum scale s.
struct DeviceText {
  Font font;
  std::optional<Stroke> stroke;
  float scale = 1;

  const Stroke* strokePtr() const { return stroke ? &*stroke : nullptr; }
};

DeviceText MakeDeviceText(const Font& font, const Matrix& matrix, const Stroke* stroke) {
  DeviceText text{font, std::nullopt, matrix.getMaxScale()};
  if (std::fabs(text.scale - 1) > kNearlyZero) {
    text.font = font.makeWithSize(font.getSize() * text.scale);
  }
  if (stroke != nullptr && !font.hasColor()) {
    text.stroke = *stroke;
    text.stroke->width *= text.scale;
  }
  return text;
}

// Where a glyph of a strike lies in the atlas, rasterising and placing it when its old place is
// gone. False when the glyph is not drawn from the atlas; `empty` then tells that it has no image.
bool PlaceGlyph(Context* context, Strike* strike, const Font& font, const Stroke* stroke, GlyphID glyphID,
                int maskFormat, uint64_t token, GlyphRecord** out, bool* empty) {
  *empty = false;
  AtlasManager* atlas = context->atlasManager();
  GlyphRecord* record = strike->getGlyph(glyphID);
  if (record == nullptr) {
    return false;
  }
  if (!atlas->hasGlyph(maskFormat, record->atlasLocator)) {
    GlyphImage image = MakeGlyphImage(font, glyphID, stroke);
    if (image.codec == nullptr) {
      *empty = image.empty;
      return false;
    }
    uint64_t locator = 0;
    Rect cell;
    if (!atlas->addGlyph(maskFormat, static_cast<uint16_t>(image.codec->width()),
                         static_cast<uint16_t>(image.codec->height()), token, &locator, &cell)) {
      return false;
    }
    const auto& proxies = atlas->getTextureProxies(maskFormat);
    const size_t page = locator >> 56;
    if (page >= proxies.size()) {
      return false;
    }
    record->offset = image.offset;
    record->atlasLocator = locator;
    record->cell = cell;
    context->drawingManager()->addAtlasCell(proxies[page], Point{cell.left, cell.top},
                                            std::move(image.codec));
  }
  *out = record;
  return true;
}

}  // namespace

void RenderContext::drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList, const Matrix& matrix,
                                     const ClipStack& clip, const Paint& paint, const Stroke* stroke) {
  if (glyphRunList == nullptr || std::fabs(matrix.getMaxScale()) <= kNearlyZero) {
    return;
  }
  Rect deviceBounds = matrix.mapRect(OutsetByStroke(glyphRunList->getBounds(), stroke));
  Rect visible =
      Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  if (clip.state() != ClipState::WideOpen && !visible.intersect(clip.bounds())) {
    return;
  }
  if (!visible.intersect(deviceBounds)) {
    return;
  }
  Rect localVisible = visible;
  if (!matrix.isIdentity()) {
    Matrix inverse;
    if (!matrix.invert(&inverse)) {
      return;
    }
    localVisible = inverse.mapRect(visible);
  }
  for (GlyphRunIterator it(glyphRunList->textBlob().get()); !it.done(); it.next()) {
    const GlyphRun& run = it.run();
    const auto& typeface = run.font.getTypeface();
    if (typeface == nullptr) {
      continue;
    }
    const bool outlines = typeface->hasOutlines();
    if (IsRSXformOrMatrix(run.positioning) && outlines && !run.hasAxisAlignedTransforms()) {
      for (size_t i = 0; i < run.glyphCount; ++i) {
        drawGlyphAsPath(run, run.glyphs[i], run.getMatrix(i), matrix, clip, paint, stroke, localVisible);
      }
      continue;
    }
    std::vector<size_t> rejected;
    drawGlyphsFromAtlas(run, matrix, clip, paint, stroke, localVisible, &rejected);
    if (rejected.empty()) {
      continue;
    }
    if (typeface->hasColor() || !outlines) {
      drawGlyphsScaledFromAtlas(run, rejected, matrix, clip, paint, stroke);
      continue;
    }
    for (size_t i : rejected) {
      Matrix glyphMatrix = IsRSXformOrMatrix(run.positioning)
                               ? run.getMatrix(i)
                               : Matrix::MakeTrans(run.getPosition(i).x, run.getPosition(i).y);
      drawGlyphAsPath(run, run.glyphs[i], glyphMatrix, matrix, clip, paint, stroke, localVisible);
    }
  }
}

void RenderContext::drawGlyphsFromAtlas(const GlyphRun& run, const Matrix& matrix, const ClipStack& clip,
                                        const Paint& paint, const Stroke* stroke, const Rect& localVisible,
                                        std::vector<size_t>* rejected) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr) {
    return;
  }
  Context* context = renderTarget_->getContext();
  const DeviceText device = MakeDeviceText(run.font, matrix, stroke);
  const Stroke* deviceStroke = device.strokePtr();
  const int maskFormat = run.font.hasColor() ? 1 : 0;
  AtlasManager* atlas = context->atlasManager();
  const uint64_t token = atlas->nextFlushToken();
  auto strike = context->strikeCache()->findOrCreateStrike(StrikeKey(device.font, deviceStroke));
  const auto& proxies = atlas->getTextureProxies(maskFormat);
  const Paint glyphPaint = paint.makeWithMatrix(matrix);

  const float m = device.font.getSize() / device.font.getScalerContext()->getBackingSize();
  const bool snap = !run.font.isFauxItalic() && std::fabs(m - 1) <= kNearlyZero && matrix.getSkewX() == 0 &&
                    matrix.getSkewY() == 0 && !matrix.hasPerspective() &&
                    std::fabs(matrix.getScaleX() - matrix.getScaleY()) <= kNearlyZero;
  SamplingOptions sampling;
  sampling.filterMode = snap ? FilterMode::Nearest : FilterMode::Linear;
  sampling.mipmapMode = MipmapMode::None;

  const float s = device.scale;
  std::optional<Rect> typefaceBounds;
  Rect unitBounds = run.font.getTypeface()->getBounds();
  if (!unitBounds.isEmpty()) {
    Rect scaled =
        Rect::MakeLTRB(unitBounds.left * device.font.getSize(), unitBounds.top * device.font.getSize(),
                       unitBounds.right * device.font.getSize(), unitBounds.bottom * device.font.getSize());
    scaled = OutsetByStroke(scaled, deviceStroke);
    typefaceBounds = Rect::MakeLTRB(scaled.left / s, scaled.top / s, scaled.right / s, scaled.bottom / s);
  }
  UsedPlotSet used;
  for (size_t i = 0; i < run.glyphCount; ++i) {
    const GlyphID glyphID = run.glyphs[i];
    Rect bounds;
    if (typefaceBounds) {
      bounds = *typefaceBounds;
    } else {
      Rect own = device.font.getBounds(glyphID);
      if (own.isEmpty()) {
        continue;
      }
      own = OutsetByStroke(own, deviceStroke);
      bounds = Rect::MakeLTRB(own.left / s, own.top / s, own.right / s, own.bottom / s);
    }
    if (IsRSXformOrMatrix(run.positioning)) {
      bounds = run.getMatrix(i).mapRect(bounds);
    } else {
      const Point position = run.getPosition(i);
      bounds.offset(position.x, position.y);
    }
    if (!bounds.intersects(localVisible)) {
      continue;
    }
    if (strike->emptyGlyphs().count(glyphID) != 0) {
      continue;
    }
    GlyphRecord* record = nullptr;
    bool empty = false;
    if (!PlaceGlyph(context, strike.get(), device.font, deviceStroke, glyphID, maskFormat, token, &record,
                    &empty)) {
      if (empty) {
        strike->emptyGlyphs().insert(glyphID);
      } else if (glyphID != 0) {
        rejected->push_back(i);
      }
      continue;
    }
    atlas->setPlotUseToken(&used, record->atlasLocator, maskFormat, token);
    const size_t page = record->atlasLocator >> 56;
    if (page >= proxies.size() || proxies[page] == nullptr) {
      rejected->push_back(i);
      continue;
    }
    Matrix quad = MakeGlyphQuadMatrix(Point{record->cell.left, record->cell.top}, matrix, run, i, m / s,
                                      record->offset, run.font.isFauxItalic(), snap);
    recorder->fillGlyphQuad(proxies[page], record->cell, sampling, quad, clip, glyphPaint);
  }
}

void RenderContext::drawGlyphsScaledFromAtlas(const GlyphRun& run, const std::vector<size_t>& rejected,
                                              const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                                              const Stroke* stroke) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr || rejected.empty()) {
    return;
  }
  Context* context = renderTarget_->getContext();
  DeviceText device = MakeDeviceText(run.font, matrix, stroke);
  float reduction = 1;
  float size = MaxGlyphSize(device.font, run, rejected, device.strokePtr());
  while (size > kMaxReducedGlyphSize) {
    const float factor = kMaxReducedGlyphSize / size;
    device.font = device.font.makeWithSize(device.font.getSize() * factor);
    if (device.stroke) {
      device.stroke->width *= factor;
    }
    reduction *= factor;
    const float next = MaxGlyphSize(device.font, run, rejected, device.strokePtr());
    if (!(next < size)) {
      break;  // the size no longer shrinks (a scaler with fixed image sizes)
    }
    size = next;
  }
  const Stroke* deviceStroke = device.strokePtr();
  const int maskFormat = run.font.hasColor() ? 1 : 0;
  AtlasManager* atlas = context->atlasManager();
  const uint64_t token = atlas->nextFlushToken();
  auto strike = context->strikeCache()->findOrCreateStrike(StrikeKey(device.font, deviceStroke));
  const auto& proxies = atlas->getTextureProxies(maskFormat);
  const Paint glyphPaint = paint.makeWithMatrix(matrix);
  SamplingOptions sampling;
  sampling.filterMode = FilterMode::Linear;
  sampling.mipmapMode = MipmapMode::None;
  const float k =
      (device.font.getSize() / device.font.getScalerContext()->getBackingSize()) / (device.scale * reduction);
  UsedPlotSet used;
  for (size_t i : rejected) {
    const GlyphID glyphID = run.glyphs[i];
    if (strike->emptyGlyphs().count(glyphID) != 0) {
      continue;
    }
    GlyphRecord* record = nullptr;
    bool empty = false;
    if (!PlaceGlyph(context, strike.get(), device.font, deviceStroke, glyphID, maskFormat, token, &record,
                    &empty)) {
      if (empty) {
        strike->emptyGlyphs().insert(glyphID);
      }
      continue;
    }
    atlas->setPlotUseToken(&used, record->atlasLocator, maskFormat, token);
    const size_t page = record->atlasLocator >> 56;
    if (page >= proxies.size() || proxies[page] == nullptr) {
      continue;
    }
    Matrix quad = MakeGlyphQuadMatrix(Point{record->cell.left, record->cell.top}, matrix, run, i, k,
                                      record->offset, run.font.isFauxItalic(), false);
    recorder->fillGlyphQuad(proxies[page], record->cell, sampling, quad, clip, glyphPaint);
  }
}

void RenderContext::drawGlyphAsPath(const GlyphRun& run, uint16_t glyphID, const Matrix& glyphMatrix,
                                    const Matrix& matrix, const ClipStack& clip, const Paint& paint,
                                    const Stroke* stroke, const Rect& localVisible) {
  auto glyph = Shape::ApplyMatrix(GlyphShape::Make(run.font, glyphID), glyphMatrix);
  if (glyph == nullptr) {
    return;
  }
  Rect area = localVisible;
  if (paint.isAntiAlias()) {
    area.outset(1, 1);
  }
  Path rectPath;
  rectPath.addRect(area);
  auto areaShape = Shape::MakeFrom(std::move(rectPath));
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr) {
    return;
  }
  if (stroke != nullptr && stroke->isHairlineUnder(matrix)) {
    recorder->drawHairline(Shape::Merge(std::move(glyph), std::move(areaShape), PathOp::Intersect), matrix,
                           clip, paint, *stroke);
    return;
  }
  if (stroke != nullptr) {
    glyph = Shape::ApplyStroke(std::move(glyph), stroke);
  }
  recorder->fillShape(Shape::Merge(std::move(glyph), std::move(areaShape), PathOp::Intersect), matrix, clip,
                      paint);
}

// Rasterises the visible part of the picture into a picture image, filters it and draws it.
void RenderContext::drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter,
                              const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  if (picture == nullptr) {
    return;
  }
  Rect bounds;
  if (picture->hasUnboundedFill()) {
    bounds =
        Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
    if (clip.state() != ClipState::WideOpen && !bounds.intersect(clip.bounds())) {
      return;
    }
    if (!matrix.isIdentity()) {
      Matrix inverse;
      if (!matrix.invert(&inverse)) {
        return;
      }
      bounds = inverse.mapRect(bounds);
    }
  } else {
    bounds = picture->getBounds();
  }
  if (bounds.isEmpty()) {
    return;
  }
  bounds = Rect::MakeLTRB(std::floor(bounds.left), std::floor(bounds.top), std::ceil(bounds.right),
                          std::ceil(bounds.bottom));
  auto clampSize = [](float size) {
    return static_cast<int>(std::clamp(size, -kMaxLayerSize, kMaxLayerSize));
  };
  Matrix toImage = Matrix::MakeTrans(-bounds.left, -bounds.top);
  auto image = PictureImage::Make(std::move(picture), clampSize(bounds.right - bounds.left),
                                  clampSize(bounds.bottom - bounds.top), &toImage, colorSpace_);
  if (image == nullptr) {
    return;
  }
  if (filter != nullptr) {
    Point offset;
    image = image->makeWithFilter(std::move(filter), &offset);
    if (image == nullptr) {
      return;
    }
    toImage.preTranslate(-offset.x, -offset.y);
  }
  Matrix fromImage;
  if (!toImage.invert(&fromImage)) {
    return;
  }
  Matrix drawMatrix = matrix;
  drawMatrix.preConcat(fromImage);
  drawImage(std::move(image), SamplingOptions{FilterMode::Linear, MipmapMode::Linear}, drawMatrix, clip,
            paint.makeWithMatrix(toImage));
}

}  // namespace vexa
