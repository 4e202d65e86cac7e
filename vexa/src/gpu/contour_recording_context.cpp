#include "vexa/src/gpu/contour_recording_context.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vexa/src/core/glyph_run_list.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_filter.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/layer_content.h"

namespace vexa {

namespace {

constexpr float kCoverageThreshold = 1.0f / 256.0f;

float Area(const Rect& rect) {
  return rect.width() * rect.height();
}

// The paint that draws a draw's coverage: solid paints become opaque white; shaded ones keep
// their colour and shader with only coverage above the threshold kept.
Paint CoveragePaint(const Paint& paint) {
  Paint coverage;
  Color solid;
  const auto& shader = paint.getShader();
  if (shader == nullptr || (solid = Color::White(), shader->asColor(&solid))) {
    coverage.setColor(Color::White());
    coverage.setBlendMode(BlendMode::SrcOver);
  } else {
    coverage.setColor(paint.getColor());
    coverage.setBlendMode(paint.getBlendMode());
    coverage.setShader(shader);
    coverage.setColorFilter(ColorFilter::MakeAlphaStep(kCoverageThreshold));
  }
  coverage.setAntiAlias(false);
  coverage.setMaskFilter(paint.getMaskFilter());
  return coverage;
}

bool HasAntiAliasedElement(const ClipStack& clip) {
  const auto& elements = clip.elements();
  for (size_t i = clip.currentRecord().oldestValidIndex; i < elements.size(); ++i) {
    if (elements[i].isValid() && elements[i].antiAlias) return true;
  }
  return false;
}

void RoundIn(Rect* rect) {
  rect->left = std::ceil(rect->left);
  rect->top = std::ceil(rect->top);
  rect->right = std::floor(rect->right);
  rect->bottom = std::floor(rect->bottom);
}

}  // namespace

bool operator==(const ContourGeometry& a, const ContourGeometry& b) {
  if (a.kind != b.kind || a.hasStroke != b.hasStroke) return false;
  if (a.hasStroke && !(a.stroke == b.stroke)) return false;
  switch (a.kind) {
    case ContourGeometry::Kind::None:
    case ContourGeometry::Kind::Fill:
      return true;
    case ContourGeometry::Kind::Rect:
      return a.rect == b.rect;
    case ContourGeometry::Kind::RRect:
      return SameRRectGeometry(a.rRect, b.rRect);
    case ContourGeometry::Kind::Path:
      return &PathRef::ReadAccess(a.path) == &PathRef::ReadAccess(b.path);
    case ContourGeometry::Kind::Shape:
      return a.shape == b.shape;
  }
  return false;
}

ContourRecordingContext::ContourRecordingContext() {
  coveredRects_.reserve(kMaxCoveredRects);
}

ContourRecordingContext::~ContourRecordingContext() = default;

Canvas* ContourRecordingContext::beginRecording() {
  if (canvas_ == nullptr) {
    canvas_ = std::make_unique<Canvas>(this);
  } else {
    canvas_->resetStateStack();
  }
  recorder_.reset();
  pendingGeometry_ = ContourGeometry();
  pendingMatrix_ = Matrix::I();
  pendingClip_ = ClipStack();
  pendingPaints_.clear();
  coveredRects_.clear();
  return canvas_.get();
}

std::shared_ptr<Picture> ContourRecordingContext::finishRecordingAsPicture() {
  flushPending();
  pendingGeometry_ = ContourGeometry();
  pendingPaints_.clear();
  return recorder_.finishRecordingAsPicture();
}

bool ContourRecordingContext::isCovered(const Rect& rect) const {
  if (!(rect.left < rect.right) || !(rect.top < rect.bottom)) return true;
  for (const auto& covered : coveredRects_) {
    if (rect.left >= covered.left && rect.top >= covered.top && rect.right <= covered.right &&
        rect.bottom <= covered.bottom) {
      return true;
    }
  }
  return false;
}

void ContourRecordingContext::addDrawing(ContourGeometry geometry, const Matrix& matrix,
                                         const ClipStack& clip, const Paint& paint) {
  if (clip.genID() == pendingClip_.genID() && matrix == pendingMatrix_ && !pendingPaints_.empty() &&
      paint.getMaskFilter() == pendingPaints_.back().getMaskFilter() && geometry == pendingGeometry_) {
    // Solid coverage already covers everything a further draw of the same geometry could.
    if (pendingPaints_.back().getShader() == nullptr) return;
    pendingPaints_.push_back(CoveragePaint(paint));
    return;
  }
  flushPending();
  pendingGeometry_ = std::move(geometry);
  pendingMatrix_ = matrix;
  pendingClip_ = clip;
  pendingPaints_.clear();
  pendingPaints_.push_back(CoveragePaint(paint));
}

Rect ContourRecordingContext::DeviceBounds(const Rect& localBounds, const Matrix& matrix,
                                           const ClipStack& clip) {
  Rect bounds = matrix.mapRect(localBounds);
  if (clip.state() != ClipState::WideOpen && !bounds.intersect(clip.bounds())) return Rect::MakeEmpty();
  return bounds;
}

void ContourRecordingContext::flushPending() {
  const auto& geometry = pendingGeometry_;
  if (geometry.kind == ContourGeometry::Kind::None) return;
  Rect local;
  bool inverse = false;
  switch (geometry.kind) {
    case ContourGeometry::Kind::Fill:
      local = Rect::MakeLTRB(-FLT_MAX, -FLT_MAX, FLT_MAX, FLT_MAX);
      break;
    case ContourGeometry::Kind::Rect:
      local = geometry.rect;
      break;
    case ContourGeometry::Kind::RRect:
      local = geometry.rRect.rect;
      break;
    case ContourGeometry::Kind::Path:
      local = geometry.path.getBounds();
      inverse = geometry.path.isInverseFillType();
      break;
    case ContourGeometry::Kind::Shape:
      local = geometry.shape->getBounds();
      inverse = geometry.shape->isInverseFillType();
      break;
    case ContourGeometry::Kind::None:
      break;
  }
  if (geometry.hasStroke) geometry.stroke.applyToBounds(&local, &pendingMatrix_);
  const Rect device = DeviceBounds(local, pendingMatrix_, pendingClip_);
  if (!inverse && isCovered(device)) {
    pendingGeometry_ = ContourGeometry();
    pendingPaints_.clear();
    return;
  }
  const Stroke* stroke = geometry.hasStroke ? &geometry.stroke : nullptr;
  for (const auto& paint : pendingPaints_) {
    switch (geometry.kind) {
      case ContourGeometry::Kind::Fill:
        recorder_.drawFill(paint);
        break;
      case ContourGeometry::Kind::Rect:
        recorder_.drawRect(geometry.rect, pendingMatrix_, pendingClip_, paint, stroke);
        break;
      case ContourGeometry::Kind::RRect:
        recorder_.drawRRect(geometry.rRect, pendingMatrix_, pendingClip_, paint, stroke);
        break;
      case ContourGeometry::Kind::Path:
        recorder_.drawPath(geometry.path, pendingMatrix_, pendingClip_, paint);
        break;
      case ContourGeometry::Kind::Shape:
        recorder_.drawShape(geometry.shape, pendingMatrix_, pendingClip_, paint, stroke);
        break;
      case ContourGeometry::Kind::None:
        break;
    }
  }
  bool solid = false;
  for (const auto& paint : pendingPaints_) {
    const auto& shader = paint.getShader();
    if (paint.getMaskFilter() == nullptr && (shader == nullptr || !shader->isImageShader())) {
      solid = true;
      break;
    }
  }
  const bool rectKind =
      geometry.kind == ContourGeometry::Kind::Rect || geometry.kind == ContourGeometry::Kind::RRect;
  if (solid && rectKind && pendingMatrix_.rectStaysRect() && !geometry.hasStroke) {
    const bool roundIn = HasAntiAliasedElement(pendingClip_);
    if (geometry.kind == ContourGeometry::Kind::Rect) {
      Rect covered = device;
      if (roundIn) RoundIn(&covered);
      addCoveredRect(covered);
    } else {
      const auto& r = geometry.rRect;
      // Corner order: upper-left, upper-right, lower-right, lower-left.
      Rect inner = r.rect;
      inner.left += std::max(r.radii[0].x, r.radii[3].x);
      inner.top += std::max(r.radii[0].y, r.radii[1].y);
      inner.right -= std::max(r.radii[1].x, r.radii[2].x);
      inner.bottom -= std::max(r.radii[2].y, r.radii[3].y);
      if (inner.right >= inner.left && inner.bottom >= inner.top) {
        Rect covered = DeviceBounds(inner, pendingMatrix_, pendingClip_);
        if (roundIn) RoundIn(&covered);
        addCoveredRect(covered);
      }
    }
  }
  pendingGeometry_ = ContourGeometry();
  pendingPaints_.clear();
}

void ContourRecordingContext::addCoveredRect(const Rect& rect) {
  auto byArea = [](const Rect& a, const Rect& b) { return Area(a) > Area(b); };
  if (coveredRects_.size() < kMaxCoveredRects) {
    coveredRects_.push_back(rect);
    if (coveredRects_.size() == kMaxCoveredRects)
      std::stable_sort(coveredRects_.begin(), coveredRects_.end(), byArea);
    return;
  }
  const float area = Area(rect);
  float bestArea = 0;
  Rect best;
  size_t bestIndex = 0;
  for (size_t i = 0; i < coveredRects_.size(); ++i) {
    const Rect& held = coveredRects_[i];
    if (!held.intersects(rect)) continue;
    const float unionLeft = std::min(held.left, rect.left);
    const float unionTop = std::min(held.top, rect.top);
    const float unionRight = std::max(held.right, rect.right);
    const float unionBottom = std::max(held.bottom, rect.bottom);
    const float interLeft = std::max(held.left, rect.left);
    const float interTop = std::max(held.top, rect.top);
    const float interRight = std::min(held.right, rect.right);
    const float interBottom = std::min(held.bottom, rect.bottom);
    const Rect horizontal = Rect::MakeLTRB(unionLeft, interTop, unionRight, interBottom);
    const Rect vertical = Rect::MakeLTRB(interLeft, unionTop, interRight, unionBottom);
    const Rect band = Area(horizontal) >= Area(vertical) ? horizontal : vertical;
    const float bandArea = Area(band);
    if (bandArea >= area && bandArea > bestArea) {
      bestArea = bandArea;
      best = band;
      bestIndex = i;
    }
  }
  if (bestArea > 0) {
    coveredRects_[bestIndex] = best;
    std::stable_sort(coveredRects_.begin(), coveredRects_.end(), byArea);
  }
  if (area > Area(coveredRects_.back())) {
    coveredRects_.back() = rect;
    std::stable_sort(coveredRects_.begin(), coveredRects_.end(), byArea);
  }
}

bool ContourRecordingContext::passThrough(const Rect& deviceBounds) {
  if (isCovered(deviceBounds)) return false;
  flushPending();
  return true;
}

void ContourRecordingContext::drawFill(const Paint& paint) {
  ContourGeometry geometry;
  geometry.kind = ContourGeometry::Kind::Fill;
  addDrawing(std::move(geometry), Matrix::I(), ClipStack(), paint);
}

void ContourRecordingContext::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                                       const Paint& paint, const Stroke* stroke) {
  ContourGeometry geometry;
  geometry.kind = ContourGeometry::Kind::Rect;
  geometry.rect = rect;
  if (stroke != nullptr) {
    geometry.stroke = *stroke;
    geometry.hasStroke = true;
  }
  addDrawing(std::move(geometry), matrix, clip, paint);
}

void ContourRecordingContext::drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip,
                                        const Paint& paint, const Stroke* stroke) {
  ContourGeometry geometry;
  geometry.kind = ContourGeometry::Kind::RRect;
  geometry.rRect = rRect;
  if (stroke != nullptr) {
    geometry.stroke = *stroke;
    geometry.hasStroke = true;
  }
  addDrawing(std::move(geometry), matrix, clip, paint);
}

void ContourRecordingContext::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                                       const Paint& paint) {
  ContourGeometry geometry;
  geometry.kind = ContourGeometry::Kind::Path;
  geometry.path = path;
  addDrawing(std::move(geometry), matrix, clip, paint);
}

void ContourRecordingContext::drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix,
                                        const ClipStack& clip, const Paint& paint, const Stroke* stroke) {
  if (shape == nullptr) return;
  ContourGeometry geometry;
  geometry.kind = ContourGeometry::Kind::Shape;
  geometry.shape = std::move(shape);
  if (stroke != nullptr) {
    geometry.stroke = *stroke;
    geometry.hasStroke = true;
  }
  addDrawing(std::move(geometry), matrix, clip, paint);
}

void ContourRecordingContext::drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix,
                                       const ClipStack& clip, const Paint& paint) {
  if (mesh == nullptr || !passThrough(DeviceBounds(mesh->bounds(), matrix, clip))) return;
  recorder_.drawMesh(std::move(mesh), matrix, clip, paint);
}

void ContourRecordingContext::drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling,
                                        const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  if (image == nullptr) return;
  const Rect rect = Rect::MakeWH(static_cast<float>(image->width()), static_cast<float>(image->height()));
  Paint imagePaint = paint;
  imagePaint.setShader(ImageShader::Make(std::move(image), TileMode::Clamp, TileMode::Clamp, sampling));
  drawRect(rect, matrix, clip, imagePaint, nullptr);
}

void ContourRecordingContext::drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                                            const SamplingOptions& sampling, const Matrix& matrix,
                                            const ClipStack& clip, const Paint& paint,
                                            SrcRectConstraint constraint, const Rect* extra) {
  if (image == nullptr) return;
  if (constraint == SrcRectConstraint::Strict) {
    if (!passThrough(DeviceBounds(dst, matrix, clip))) return;
    recorder_.drawImageRect(std::move(image), src, dst, sampling, matrix, clip, paint, constraint, extra);
    return;
  }
  // The source rectangle in image space, mapped onto the destination and limited to it, so that
  // the image shader lines up with the pixels the draw itself would sample.
  if (src.isEmpty() || dst.isEmpty()) return;
  Matrix imageMatrix = matrix;
  imageMatrix.preConcat(Matrix::MakeRectToRect(src, dst));
  ClipStack limited = clip;
  limited.clipRect(dst, matrix, false);
  Paint imagePaint = paint;
  imagePaint.setShader(ImageShader::Make(std::move(image), TileMode::Clamp, TileMode::Clamp, sampling));
  drawRect(src, imageMatrix, limited, imagePaint, nullptr);
}

void ContourRecordingContext::drawGlyphRunList(std::shared_ptr<GlyphRunList> glyphRunList,
                                               const Matrix& matrix, const ClipStack& clip,
                                               const Paint& paint, const Stroke* stroke) {
  if (glyphRunList == nullptr) return;
  Rect bounds = glyphRunList->getBounds();
  if (stroke != nullptr) stroke->applyToBounds(&bounds, &matrix);
  if (!passThrough(DeviceBounds(bounds, matrix, clip))) return;
  recorder_.drawGlyphRunList(std::move(glyphRunList), matrix, clip, paint, stroke);
}

void ContourRecordingContext::drawLayer(std::shared_ptr<Picture> picture, std::shared_ptr<ImageFilter> filter,
                                        const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  if (picture == nullptr || paint.nothingToDraw()) return;
  if (paint.getMaskFilter() == nullptr && filter == nullptr) {
    drawPicture(std::move(picture), matrix, clip);
    return;
  }
  if (picture->hasUnboundedFill()) {
    flushPending();
    recorder_.drawLayer(std::move(picture), std::move(filter), matrix, clip, paint);
    return;
  }
  Rect bounds = picture->getBounds();
  if (filter != nullptr) bounds = filter->filterBounds(bounds);
  if (!passThrough(DeviceBounds(bounds, matrix, clip))) return;
  recorder_.drawLayer(std::move(picture), std::move(filter), matrix, clip, paint);
}

}  // namespace vexa
