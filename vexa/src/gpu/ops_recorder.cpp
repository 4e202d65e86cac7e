#include "vexa/src/gpu/ops_recorder.h"

#include <algorithm>
#include <cmath>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/core/shader.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/gpu/atlas_text_draw_op.h"
#include "vexa/src/gpu/blend_formula.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/device_space_texture_effect.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/hairline_draw_op.h"
#include "vexa/src/gpu/mesh_draw_op.h"
#include "vexa/src/gpu/path_triangulation.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/quad.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/rect_effect.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/rrect_draw_op.h"
#include "vexa/src/gpu/shader_language_caps.h"
#include "vexa/src/gpu/shape_draw_op.h"
#include "vexa/src/gpu/stencil_cover_path_draw_op.h"
#include "vexa/src/gpu/swizzle.h"
#include "vexa/src/gpu/xfermode_fragment_processor.h"

namespace vexa {
namespace {

// The largest float below 2^31.
constexpr float kMaxDimension = 2147483520.0f;

template <typename T>
T* Place(BlockAllocator* allocator, const T& value) {
  return allocator->make<T>(value);
}

template <typename T>
bool SameOrEqual(const std::shared_ptr<T>& a, const std::shared_ptr<T>& b) {
  if (a == b) return true;
  return a != nullptr && b != nullptr && a->isEqual(*b);
}

bool SameStrokeKind(const std::vector<Stroke*>& pending, const Stroke* stroke) {
  if (pending.empty() || stroke == nullptr) return pending.empty() && stroke == nullptr;
  return pending.front()->join == stroke->join;
}

bool NearWhole(float value) {
  return std::abs(value - std::round(value)) <= 0.001f;
}

// The bounds of a stroked or filled local rectangle: strokes reach out by their half width (and
// their miter) around the rectangle.
Rect StrokedBounds(const Rect& rect, const Matrix& viewMatrix, const Stroke* stroke) {
  Rect bounds = rect;
  if (stroke != nullptr) stroke->applyToBounds(&bounds, &viewMatrix);
  return bounds;
}

}  // namespace

OpsRecorder::OpsRecorder(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags,
                         std::optional<Color> clearColor, std::shared_ptr<ColorSpace> dstColorSpace)
    : context_(renderTarget != nullptr ? renderTarget->getContext() : nullptr),
      renderTarget_(std::move(renderTarget)),
      renderFlags_(renderFlags),
      dstColorSpace_(std::move(dstColorSpace)) {
  if (clearColor) {
    clearColor_ = *clearColor;
    hasClear_ = true;
  }
}

OpsRecorder::~OpsRecorder() = default;

size_t OpsRecorder::pendingCount() const {
  switch (pendingType_) {
    case PendingOpType::Rect:
      return rectRecords_.size();
    case PendingOpType::RRect:
      return rRectRecords_.size();
    case PendingOpType::Shape:
      return shapeOffsets_.size();
    default:
      return rectRecords_.size();
  }
}

AAType OpsRecorder::aaTypeOf(const Paint& paint) const {
  if (renderTarget_ != nullptr && renderTarget_->sampleCount() >= 2) return AAType::MSAA;
  return paint.isAntiAlias() ? AAType::Coverage : AAType::None;
}

bool OpsRecorder::canAppend(PendingOpType kind, const ClipStack& clip, const Paint& paint) const {
  if (kind != pendingType_ || clip.genID() != pendingClip_.genID()) return false;
  if (paint.isAntiAlias() != pendingPaint_.isAntiAlias() ||
      paint.getBlendMode() != pendingPaint_.getBlendMode()) {
    return false;
  }
  if (!SameOrEqual(pendingPaint_.getShader(), paint.getShader()) ||
      !SameOrEqual(pendingPaint_.getMaskFilter(), paint.getMaskFilter()) ||
      !SameOrEqual(pendingPaint_.getColorFilter(), paint.getColorFilter())) {
    return false;
  }
  switch (kind) {
    case PendingOpType::Image:
    case PendingOpType::Rect:
    case PendingOpType::Atlas:
      return rectRecords_.size() < kMaxRects;
    case PendingOpType::RRect:
      return rRectRecords_.size() < kMaxRRects;
    case PendingOpType::Shape:
      return shapeOffsets_.size() < kMaxShapeInstances;
    case PendingOpType::None:
      return true;
  }
  return false;
}

void OpsRecorder::fillRect(const Rect& rect, const Matrix& viewMatrix, const ClipStack& clip, Paint paint,
                           const Stroke* stroke) {
  // Records carry their own colours: a draw that shows nothing never joins (or flushes) a batch.
  if (isClosed() || paint.nothingToDraw()) return;
  if (!canAppend(PendingOpType::Rect, clip, paint) || !SameStrokeKind(strokes_, stroke)) {
    flushPendingOps(PendingOpType::Rect, clip, paint);
  }
  auto* allocator = context_->drawingAllocator();
  auto* record = Place(allocator, RectRecord{rect, viewMatrix, paint.getColor()});
  if (record == nullptr) return;
  if (stroke != nullptr) {
    auto* copy = Place(allocator, *stroke);
    if (copy == nullptr) return;
    strokes_.push_back(copy);
  }
  rectRecords_.push_back(record);
}

void OpsRecorder::fillRRect(const RRect& rRect, const Matrix& viewMatrix, const ClipStack& clip, Paint paint,
                            const Stroke* stroke) {
  if (isClosed() || paint.nothingToDraw()) return;
  paint = paint.makeWithMatrix(viewMatrix);
  const bool isComplex = rRect.type == RRect::Type::Complex;
  if (!canAppend(PendingOpType::RRect, clip, paint) || !SameStrokeKind(strokes_, stroke) ||
      (!rRectRecords_.empty() && (rRectRecords_.front()->rRect.type == RRect::Type::Complex) != isComplex)) {
    flushPendingOps(PendingOpType::RRect, clip, paint);
  }
  auto* allocator = context_->drawingAllocator();
  auto* record = Place(allocator, RRectRecord{rRect, viewMatrix, paint.getColor()});
  if (record == nullptr) return;
  if (stroke != nullptr) {
    auto* copy = Place(allocator, *stroke);
    if (copy == nullptr) return;
    strokes_.push_back(copy);
  }
  rRectRecords_.push_back(record);
}

void OpsRecorder::fillShape(std::shared_ptr<Shape> shape, const Matrix& viewMatrix, const ClipStack& clip,
                            Paint paint) {
  if (isClosed() || shape == nullptr || paint.nothingToDraw()) return;
  if (canAppend(PendingOpType::Shape, clip, paint) && pendingShape_ != nullptr) {
    const auto& m = pendingShapeMatrix_;
    const bool sameMatrix =
        viewMatrix.getScaleX() == m.getScaleX() && viewMatrix.getSkewX() == m.getSkewX() &&
        viewMatrix.getSkewY() == m.getSkewY() && viewMatrix.getScaleY() == m.getScaleY() &&
        viewMatrix.getPersp0() == m.getPersp0() && viewMatrix.getPersp1() == m.getPersp1() &&
        viewMatrix.getPersp2() == m.getPersp2();
    if (sameMatrix && shape->getUniqueKey() == pendingShape_->getUniqueKey()) {
      Point offset = {viewMatrix.getTranslateX() - m.getTranslateX(),
                      viewMatrix.getTranslateY() - m.getTranslateY()};
      const auto bounds = shape->getBounds();
      const auto pendingBounds = pendingShape_->getBounds();
      if (bounds.left != pendingBounds.left || bounds.top != pendingBounds.top) {
        const float dx = bounds.left - pendingBounds.left;
        const float dy = bounds.top - pendingBounds.top;
        offset.x += viewMatrix.getScaleX() * dx + viewMatrix.getSkewX() * dy;
        offset.y += viewMatrix.getSkewY() * dx + viewMatrix.getScaleY() * dy;
      }
      shapeOffsets_.push_back(offset);
      shapeColors_.push_back(paint.getColor());
      return;
    }
  }
  flushPendingOps(PendingOpType::Shape, clip, paint);
  pendingShape_ = std::move(shape);
  pendingShapeMatrix_ = viewMatrix;
  shapeOffsets_ = {Point{0, 0}};
  shapeColors_ = {paint.getColor()};
}

void OpsRecorder::fillImage(std::shared_ptr<Image> image, const SamplingOptions& sampling,
                            const Matrix& viewMatrix, const ClipStack& clip, Paint paint) {
  if (image == nullptr) return;
  const Rect rect = Rect::MakeWH(static_cast<float>(image->width()), static_cast<float>(image->height()));
  fillImageRect(std::move(image), rect, rect, sampling, viewMatrix, clip, std::move(paint),
                SrcRectConstraint::Fast);
}

void OpsRecorder::fillImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                                const SamplingOptions& sampling, const Matrix& viewMatrix,
                                const ClipStack& clip, Paint paint, SrcRectConstraint constraint,
                                const Rect* subset) {
  if (isClosed() || image == nullptr || paint.nothingToDraw()) return;
  // The paint's shader and mask filter see the image's coordinates, like the image itself.
  if (src != dst) paint = paint.makeWithMatrix(Matrix::MakeRectToRect(dst, src));
  if (!canAppend(PendingOpType::Image, clip, paint) || pendingImage_ != image ||
      !(pendingSampling_ == sampling) || pendingConstraint_ != constraint) {
    flushPendingOps(PendingOpType::Image, clip, paint);
    pendingImage_ = image;
    pendingSampling_ = sampling;
    pendingConstraint_ = constraint;
  }
  auto* allocator = context_->drawingAllocator();
  // A colour image keeps its colours: only the paint's alpha applies. An alpha-only image is
  // tinted with the paint's colour.
  Color color = paint.getColor();
  if (!image->isAlphaOnly()) color = {1, 1, 1, color.alpha};
  auto* record = Place(allocator, RectRecord{dst, viewMatrix, color});
  auto* uvRect = Place(allocator, src);
  if (record == nullptr || uvRect == nullptr) return;
  if (constraint == SrcRectConstraint::Strict) {
    auto* subsetRect = Place(allocator, subset != nullptr ? *subset : src);
    if (subsetRect == nullptr) return;
    subsetRects_.push_back(subsetRect);
  }
  // A NaN edge counts as different.
  if (!uvDiffers_ &&
      !(src.left == dst.left && src.top == dst.top && src.right == dst.right && src.bottom == dst.bottom)) {
    uvDiffers_ = true;
  }
  rectRecords_.push_back(record);
  uvRects_.push_back(uvRect);
}

void OpsRecorder::fillGlyphQuad(std::shared_ptr<TextureProxy> atlas, const Rect& atlasRect,
                                const SamplingOptions& sampling, const Matrix& viewMatrix,
                                const ClipStack& clip, Paint paint) {
  if (isClosed() || atlas == nullptr || paint.nothingToDraw()) return;
  if (!canAppend(PendingOpType::Atlas, clip, paint) || pendingAtlas_ != atlas ||
      !(pendingSampling_ == sampling)) {
    flushPendingOps(PendingOpType::Atlas, clip, paint);
    pendingAtlas_ = std::move(atlas);
    pendingSampling_ = sampling;
  }
  auto* record = Place(context_->drawingAllocator(), RectRecord{atlasRect, viewMatrix, paint.getColor()});
  if (record != nullptr) rectRecords_.push_back(record);
}

void OpsRecorder::drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& viewMatrix, const ClipStack& clip,
                           Paint paint) {
  if (isClosed()) return;
  flushPendingOps(PendingOpType::None, ClipStack(), Paint());
  if (mesh == nullptr || paint.nothingToDraw()) return;
  const auto needs = boundsNeeds(paint, mesh->hasCoverage(), false);
  const Rect clipArea = clipBounds(clip);
  const Rect meshBounds = mesh->bounds();
  std::optional<Rect> localBounds;
  std::optional<Rect> deviceBounds;
  float drawScale = 1.0f;
  if (needs.localBounds) {
    localBounds = clippedLocalBounds(meshBounds, viewMatrix, clipArea);
    if (localBounds->isEmpty()) return;
    drawScale = std::min(viewMatrix.getMaxScale(), 1.0f);
  }
  if (needs.deviceBounds) {
    Rect bounds = viewMatrix.mapRect(meshBounds);
    if (!bounds.intersect(clipArea)) bounds.setEmpty();
    deviceBounds = bounds;
  }
  const bool vertexColors = !mesh->isFromShape() && static_cast<const VertexMesh&>(*mesh).hasColors();
  const auto shader = paint.getShader();
  Color color = Color::White();
  if (shader == nullptr && !vertexColors) color = PremultiplyAndConvert(paint.getColor(), dstColorSpace_);
  auto meshProxy =
      context_->proxyProvider()->createGPUMeshProxy(std::move(mesh), renderFlags_, dstColorSpace_);
  PlacementPtr<DrawOp> op(MeshDrawOp::Make(std::move(meshProxy), color, viewMatrix).release());
  if (op == nullptr) return;
  if (shader != nullptr) {
    FPArgs args;
    args.context = context_;
    args.renderFlags = renderFlags_;
    args.drawRect = localBounds.value_or(Rect::MakeEmpty());
    args.drawScale = drawScale;
    auto* processor = shader->asFragmentProcessor(args, nullptr, dstColorSpace_);
    if (processor == nullptr) return;
    if (vertexColors) {
      processor = XfermodeFragmentProcessor::MakeFromSrcProcessor(context_->drawingAllocator(), processor,
                                                                  BlendMode::Modulate);
      if (processor == nullptr) return;
    }
    op->addColorFP(processor);
    paint.setShader(nullptr);
  }
  addDrawOp(std::move(op), clip, paint, localBounds, deviceBounds, drawScale);
}

void OpsRecorder::drawHairline(std::shared_ptr<Shape> shape, const Matrix& viewMatrix, const ClipStack& clip,
                               Paint paint, const Stroke& stroke) {
  if (isClosed()) return;
  flushPendingOps(PendingOpType::None, ClipStack(), Paint());
  if (shape == nullptr || paint.nothingToDraw()) return;
  Matrix uvMatrix;
  if (!viewMatrix.invert(&uvMatrix)) return;
  const auto needs = boundsNeeds(paint, true, false);
  const Rect clipArea = clipBounds(clip);
  std::optional<Rect> localBounds;
  std::optional<Rect> deviceBounds;
  float drawScale = 1.0f;
  if (needs.localBounds) {
    localBounds = clippedLocalBounds(shape->getBounds(), viewMatrix, clipArea);
    drawScale = std::min(viewMatrix.getMaxScale(), 1.0f);
  }
  auto deviceShape = Shape::ApplyMatrix(std::move(shape), viewMatrix);
  if (deviceShape == nullptr) return;
  if (needs.deviceBounds) {
    Rect bounds = deviceShape->getBounds();
    if (!bounds.intersect(clipArea)) bounds.setEmpty();
    deviceBounds = bounds;
  }
  const bool hasCap = stroke.cap == LineCap::Round || stroke.cap == LineCap::Square;
  auto hairline =
      context_->proxyProvider()->createGPUHairlineProxy(std::move(deviceShape), hasCap, renderFlags_);
  if (hairline == nullptr) return;
  float coverage = 1.0f;
  if (stroke.width > 0 && std::abs(stroke.width) > 1.0f / 4096) {
    coverage = std::clamp(stroke.width * viewMatrix.getMaxScale(), 0.0f, 1.0f);
  }
  const Color color = PremultiplyAndConvert(paint.getColor(), dstColorSpace_);
  const AAType aaType = aaTypeOf(paint);
  PlacementPtr<DrawOp> lineOp(
      HairlineLineDrawOp::Make(hairline, color, uvMatrix, coverage, aaType).release());
  PlacementPtr<DrawOp> quadOp(
      HairlineQuadDrawOp::Make(hairline, color, uvMatrix, coverage, aaType).release());
  addDrawOp(std::move(lineOp), clip, paint, localBounds, deviceBounds, drawScale);
  addDrawOp(std::move(quadOp), clip, paint, localBounds, deviceBounds, drawScale);
}

void OpsRecorder::discardAll() {
  ops_.clear();
  hasClear_ = false;
  if (pendingType_ != PendingOpType::None) resetPendingState(PendingOpType::None, ClipStack(), Paint());
}

void OpsRecorder::resetPendingState(PendingOpType kind, const ClipStack& clip, const Paint& paint) {
  uvDiffers_ = false;
  pendingImage_ = nullptr;
  pendingAtlas_ = nullptr;
  pendingConstraint_ = SrcRectConstraint::Fast;
  pendingSampling_ = {};
  pendingType_ = kind;
  pendingClip_ = clip;
  pendingPaint_ = paint;
  pendingShape_ = nullptr;
  pendingShapeMatrix_ = Matrix::I();
  rectRecords_.clear();
  uvRects_.clear();
  subsetRects_.clear();
  rRectRecords_.clear();
  strokes_.clear();
  shapeOffsets_.clear();
  shapeColors_.clear();
}

bool OpsRecorder::needsDstCopy(BlendMode mode, bool hasCoverage) const {
  if (!BlendModeNeedsDstColor(mode, hasCoverage)) return false;
  if (context_->shaderCaps()->frameBufferFetchSupport) return false;
  return !(context_->gpu()->features()->textureBarrier && renderTarget_->asTextureProxy() != nullptr &&
           renderTarget_->sampleCount() <= 1);
}

OpsRecorder::BoundsNeeds OpsRecorder::boundsNeeds(const Paint& paint, bool hasCoverage, bool isImage) const {
  const bool needsCopy = needsDstCopy(paint.getBlendMode(), hasCoverage);
  const bool shaded = paint.getShader() != nullptr || paint.getMaskFilter() != nullptr || isImage;
  const bool extra = (needsCopy || shaded) && pendingType_ == PendingOpType::RRect;
  return {shaded || extra, extra || needsCopy};
}

Rect OpsRecorder::clipBounds(const ClipStack& clip) const {
  const auto target =
      Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  if (clip.state() == ClipState::WideOpen) return target;
  Rect bounds = clip.bounds();
  if (!bounds.intersect(target)) return Rect::MakeEmpty();
  return bounds;
}

Rect OpsRecorder::clippedLocalBounds(const Rect& localRect, const Matrix& viewMatrix,
                                     const Rect& clipBounds) const {
  Matrix inverse = Matrix::I();
  if (!viewMatrix.isIdentity() && !viewMatrix.invert(&inverse)) return Rect::MakeEmpty();
  Rect bounds = inverse.mapRect(clipBounds);
  if (!bounds.intersect(localRect)) return Rect::MakeEmpty();
  return bounds;
}

bool OpsRecorder::tryClear(const RectRecord& record, const ClipStack& clip, const Paint& paint) {
  if (paint.getShader() != nullptr || paint.getMaskFilter() != nullptr || paint.getColorFilter() != nullptr ||
      !paint.isOpaque() || !record.viewMatrix.rectStaysRect()) {
    return false;
  }
  const float width = static_cast<float>(renderTarget_->width());
  const float height = static_cast<float>(renderTarget_->height());
  Rect allowed;
  if (clip.state() == ClipState::WideOpen) {
    allowed = Rect::MakeWH(width, height);
  } else if (clip.state() == ClipState::DeviceRect) {
    allowed = clip.bounds();
  } else {
    return false;
  }
  Rect area = record.viewMatrix.mapRect(record.rect);
  if (!area.intersect(allowed)) return false;
  if (!NearWhole(area.left) || !NearWhole(area.top) || !NearWhole(area.right) || !NearWhole(area.bottom)) {
    return false;
  }
  if (std::round(area.left) != 0 || std::round(area.top) != 0 || std::round(area.right) != width ||
      std::round(area.bottom) != height) {
    return false;
  }
  ops_.clear();
  clearColor_ = Swizzle::ForWrite(renderTarget_->format())
                    .applyTo(PremultiplyAndConvert(paint.getColor(), dstColorSpace_));
  hasClear_ = true;
  return true;
}

void OpsRecorder::flushPendingOps(PendingOpType kind, const ClipStack& clip, const Paint& paint) {
  if (pendingType_ == PendingOpType::None) {
    if (kind != PendingOpType::None) {
      pendingType_ = kind;
      pendingClip_ = clip;
      pendingPaint_ = paint;
    }
    return;
  }
  struct ResetOnExit {
    OpsRecorder* recorder;
    PendingOpType kind;
    const ClipStack& clip;
    const Paint& paint;
    ~ResetOnExit() { recorder->resetPendingState(kind, clip, paint); }
  } reset{this, kind, clip, paint};
  if (pendingType_ == PendingOpType::Shape) {
    flushShapeInstances();
    return;
  }
  const bool isImage = pendingType_ == PendingOpType::Image;
  const bool hasCoverage =
      pendingPaint_.getMaskFilter() != nullptr || pendingClip_.state() != ClipState::Empty;
  const auto needs = boundsNeeds(pendingPaint_, hasCoverage, isImage);
  const AAType aaType = aaTypeOf(pendingPaint_);
  Rect clipArea = {};
  if (needs.localBounds || needs.deviceBounds) clipArea = clipBounds(pendingClip_);
  std::optional<Rect> localBounds;
  std::optional<Rect> deviceBounds;
  float drawScale = 1.0f;
  auto strokeAt = [this](size_t index) -> const Stroke* {
    return index < strokes_.size() ? strokes_[index] : nullptr;
  };
  if (pendingType_ != PendingOpType::RRect) {
    if (needs.localBounds) {
      Rect bounds = Rect::MakeEmpty();
      drawScale = 0;
      for (size_t i = 0; i < rectRecords_.size(); ++i) {
        const auto& record = *rectRecords_[i];
        Rect local = StrokedBounds(record.rect, record.viewMatrix, strokeAt(i));
        Matrix matrix = record.viewMatrix;
        if (uvDiffers_) {
          // Image batches work in the image's coordinates: the source rectangle under the matrix
          // that carries it onto the destination.
          local = *uvRects_[i];
          Matrix toRect = Matrix::I();
          if (record.rect.isEmpty()) {
            toRect = Matrix::MakeAll(0, 0, 0, 0, 0, 0, 0, 0, 0);
          } else if (!local.isEmpty()) {
            toRect = Matrix::MakeRectToRect(local, record.rect);
          }
          matrix = Matrix::Concat(record.viewMatrix, toRect);
        }
        bounds.join(clippedLocalBounds(local, matrix, clipArea));
        drawScale = std::max(drawScale, matrix.getMaxScale());
      }
      localBounds = bounds;
    }
    if (needs.deviceBounds) {
      Rect bounds = Rect::MakeEmpty();
      for (size_t i = 0; i < rectRecords_.size(); ++i) {
        const auto& record = *rectRecords_[i];
        bounds.join(record.viewMatrix.mapRect(StrokedBounds(record.rect, record.viewMatrix, strokeAt(i))));
      }
      if (!bounds.intersect(clipArea)) bounds.setEmpty();
      deviceBounds = bounds;
    }
  } else if (needs.localBounds || needs.deviceBounds) {
    Rect bounds = Rect::MakeEmpty();
    drawScale = 0;
    for (size_t i = 0; i < rRectRecords_.size(); ++i) {
      const auto& record = *rRectRecords_[i];
      bounds.join(
          record.viewMatrix.mapRect(StrokedBounds(record.rRect.rect, record.viewMatrix, strokeAt(i))));
      drawScale = std::max(drawScale, record.viewMatrix.getMaxScale());
    }
    if (!bounds.intersect(clipArea)) bounds.setEmpty();
    deviceBounds = bounds;
    localBounds = bounds;
  }
  if (localBounds && localBounds->isEmpty()) return;
  auto* allocator = context_->drawingAllocator();
  PlacementPtr<DrawOp> op;
  if (isImage || pendingType_ == PendingOpType::Atlas) {
    op = makeTexturedRectOp(aaType, needs.localBounds, localBounds, drawScale);
  } else if (pendingType_ == PendingOpType::Rect) {
    if (rectRecords_.size() == 1 && strokes_.empty() &&
        tryClear(*rectRecords_[0], pendingClip_, pendingPaint_)) {
      return;
    }
    bool sharedMatrix = true;
    for (const auto* record : rectRecords_) {
      if (record->viewMatrix != rectRecords_[0]->viewMatrix) {
        sharedMatrix = false;
        break;
      }
    }
    auto* generator = RectsVertexGenerator::MakeFrom(allocator, &rectRecords_, &uvRects_, &subsetRects_,
                                                     aaType, needs.localBounds && !sharedMatrix,
                                                     RectSubsetMode::None, &strokes_, dstColorSpace_);
    op.reset(RectBatchDrawOp::Make(context_, generator, renderFlags_).release());
  } else {
    auto* provider =
        RRectsVertexProvider::MakeFrom(allocator, &rRectRecords_, aaType, &strokes_, dstColorSpace_);
    op.reset(RRectDrawOp::Make(context_, provider, renderFlags_).release());
  }
  addDrawOp(std::move(op), pendingClip_, pendingPaint_, localBounds, deviceBounds, drawScale);
}

PlacementPtr<DrawOp> OpsRecorder::makeTexturedRectOp(AAType aaType, bool needsLocalBounds,
                                                     const std::optional<Rect>& localBounds,
                                                     float drawScale) {
  auto* allocator = context_->drawingAllocator();
  if (pendingType_ == PendingOpType::Atlas) {
    std::vector<Rect*> noRects;
    auto* generator =
        RectsVertexGenerator::MakeFrom(allocator, &rectRecords_, &noRects, &noRects, AAType::None, true,
                                       RectSubsetMode::None, &strokes_, dstColorSpace_);
    return PlacementPtr<DrawOp>(
        AtlasTextDrawOp::Make(context_, generator, renderFlags_, std::move(pendingAtlas_), pendingSampling_)
            .release());
  }
  auto image = pendingImage_;
  auto subsetMode = RectSubsetMode::None;
  if (pendingConstraint_ == SrcRectConstraint::Strict) {
    subsetMode = pendingSampling_.filterMode == FilterMode::Linear ? RectSubsetMode::Exact
                                                                   : RectSubsetMode::PixelSnapped;
  }
  bool sharedMatrix = true;
  for (const auto* record : rectRecords_) {
    if (record->viewMatrix != rectRecords_[0]->viewMatrix) {
      sharedMatrix = false;
      break;
    }
  }
  std::vector<Rect*> noRects;
  auto* generator = RectsVertexGenerator::MakeFrom(
      allocator, &rectRecords_, uvDiffers_ ? &uvRects_ : &noRects, &subsetRects_, aaType,
      needsLocalBounds && (uvDiffers_ || !sharedMatrix), subsetMode, &strokes_, dstColorSpace_);
  PlacementPtr<DrawOp> op(RectBatchDrawOp::Make(context_, generator, renderFlags_).release());
  if (op == nullptr) return nullptr;
  FPArgs args;
  args.context = context_;
  args.renderFlags = renderFlags_;
  args.drawRect = localBounds.value_or(Rect::MakeEmpty());
  args.drawScale = drawScale;
  SamplingArgs samplingArgs;
  samplingArgs.sampling = pendingSampling_;
  samplingArgs.constraint = pendingConstraint_;
  auto* processor = ConvertImageProcessor(
      context_, *image, image->asFragmentProcessor(args, samplingArgs, nullptr), dstColorSpace_);
  if (processor == nullptr) return nullptr;
  op->addColorFP(processor);
  return op;
}

bool OpsRecorder::shouldStencilCover(const Shape& deviceShape, AAType aaType) const {
  // Large aliased (or multisampled) fills skip triangulation: their stencil triangles follow the
  // curves exactly and cost one fan per contour. Anti-aliased fills need coverage at their edges,
  // which only triangles or a mask give.
  if (aaType == AAType::Coverage) return false;
  return PathTriangulation::ShouldTriangulate(deviceShape.getPath());
}

void OpsRecorder::flushShapeInstances() {
  auto shape = std::move(pendingShape_);
  const Matrix viewMatrix = pendingShapeMatrix_;
  auto offsets = std::move(shapeOffsets_);
  auto colors = std::move(shapeColors_);
  if (shape == nullptr || offsets.empty()) return;
  Matrix uvMatrix;
  if (!viewMatrix.invert(&uvMatrix)) return;
  const Rect clipArea = clipBounds(pendingClip_);
  const auto needs = boundsNeeds(pendingPaint_, true, false);
  const bool inverse = shape->isInverseFillType();
  Rect localUnion = Rect::MakeEmpty();
  if ((needs.localBounds || needs.deviceBounds) && !inverse) {
    const Rect bounds = shape->getBounds();
    for (const auto& offset : offsets) {
      const float dx = uvMatrix.getScaleX() * offset.x + uvMatrix.getSkewX() * offset.y;
      const float dy = uvMatrix.getSkewY() * offset.x + uvMatrix.getScaleY() * offset.y;
      localUnion.join(bounds.makeOffset(dx, dy));
    }
  }
  std::optional<Rect> localBounds;
  std::optional<Rect> deviceBounds;
  float drawScale = 1.0f;
  if (needs.localBounds) {
    localBounds = inverse ? uvMatrix.mapRect(clipArea) : clippedLocalBounds(localUnion, viewMatrix, clipArea);
    if (localBounds->isEmpty()) return;
    drawScale = std::min(viewMatrix.getMaxScale(), 1.0f);
  }
  if (needs.deviceBounds) {
    Rect bounds = inverse ? clipArea : viewMatrix.mapRect(localUnion);
    if (!bounds.intersect(clipArea)) bounds.setEmpty();
    deviceBounds = bounds;
  }
  auto deviceShape = Shape::ApplyMatrix(shape, viewMatrix);
  if (deviceShape == nullptr) return;
  const AAType aaType = aaTypeOf(pendingPaint_);
  // A shader gives the colour; the paint's alpha still applies to it.
  if (pendingPaint_.getShader() != nullptr) {
    for (auto& color : colors) color = {1, 1, 1, color.alpha};
  }
  PlacementPtr<DrawOp> op;
  if (offsets.size() == 1 && shouldStencilCover(*deviceShape, aaType)) {
    // The path stays in its own space under the view matrix, so the cover quad hands the
    // processors local coordinates; inverse fills cover the clip's area.
    Rect bounds = inverse ? uvMatrix.mapRect(clipArea) : shape->getBounds();
    auto pathProxy = context_->proxyProvider()->createStencilCoverPathProxy(shape, renderFlags_);
    op.reset(StencilCoverPathDrawOp::Make(std::move(pathProxy),
                                          PremultiplyAndConvert(colors[0], dstColorSpace_), viewMatrix,
                                          bounds, shape->fillType())
                 .release());
  } else {
    auto shapeProxy = context_->proxyProvider()->createGPUShapeProxy(std::move(deviceShape), aaType, clipArea,
                                                                     renderFlags_);
    if (offsets.size() == 1) {
      op.reset(ShapeDrawOp::Make(std::move(shapeProxy), PremultiplyAndConvert(colors[0], dstColorSpace_),
                                 uvMatrix, aaType)
                   .release());
    } else {
      op.reset(ShapeInstancedDrawOp::Make(std::move(shapeProxy), offsets.data(), colors.data(),
                                          offsets.size(), uvMatrix, viewMatrix, aaType, dstColorSpace_)
                   .release());
    }
  }
  addDrawOp(std::move(op), pendingClip_, pendingPaint_, localBounds, deviceBounds, drawScale);
}

void OpsRecorder::addDrawOp(PlacementPtr<DrawOp> op, const ClipStack& clip, const Paint& paint,
                            const std::optional<Rect>& localBounds, const std::optional<Rect>& deviceBounds,
                            float drawScale) {
  if (op == nullptr || paint.nothingToDraw() || (localBounds && localBounds->isEmpty())) return;
  auto clipInfo = getClipInfo(clip);
  if (clipInfo.state == 0) return;
  auto* allocator = context_->drawingAllocator();
  FPArgs args;
  args.context = context_;
  args.renderFlags = renderFlags_;
  args.drawRect = localBounds.value_or(Rect::MakeEmpty());
  args.drawScale = drawScale;
  if (paint.getShader() != nullptr) {
    auto* processor = paint.getShader()->asFragmentProcessor(args, nullptr, dstColorSpace_);
    if (processor == nullptr) return;
    op->addColorFP(processor);
  }
  if (paint.getColorFilter() != nullptr) {
    auto* processor = paint.getColorFilter()->asFragmentProcessor(context_, dstColorSpace_);
    if (processor != nullptr) op->addColorFP(processor);
  }
  if (paint.getMaskFilter() != nullptr) {
    auto* processor = paint.getMaskFilter()->asFragmentProcessor(args, nullptr);
    if (processor == nullptr) return;
    op->addCoverageFP(processor);
  }
  if (clipInfo.clipFP != nullptr) op->addCoverageFP(clipInfo.clipFP);
  if (clipInfo.hasScissor) op->setScissorRect(clipInfo.scissor);
  op->setBlendMode(paint.getBlendMode());
  if (BlendModeNeedsDstColor(paint.getBlendMode(), op->hasCoverage())) {
    const AAType aaType = aaTypeOf(paint);
    auto dstInfo = makeDstTextureInfo(deviceBounds.value_or(Rect::MakeEmpty()), aaType);
    if (dstInfo.textureProxy == nullptr && !context_->shaderCaps()->frameBufferFetchSupport) return;
    auto* xfer = PorterDuffXferProcessor::Make(allocator, paint.getBlendMode(), std::move(dstInfo));
    if (xfer == nullptr) return;
    op->setXferProcessor(xfer);
  }
  ops_.push_back(std::move(op));
}

Matrix OpsRecorder::originTransform() const {
  if (renderTarget_->origin() != ImageOrigin::BottomLeft) return Matrix::I();
  return Matrix::MakeAll(1, 0, 0, 0, -1, static_cast<float>(renderTarget_->height()), 0, 0, 1);
}

OpsRecorder::ClipInfo OpsRecorder::getClipInfo(const ClipStack& clip) {
  ClipInfo info;
  switch (clip.state()) {
    case ClipState::Empty:
      info.state = 0;
      return info;
    case ClipState::WideOpen:
      info.state = 1;
      return info;
    default:
      break;
  }
  Rect bounds = clip.bounds();
  const auto target =
      Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  if (!bounds.intersect(target)) {
    info.state = 0;
    return info;
  }
  bounds.roundOut();
  info.scissor = bounds;
  info.hasScissor = true;
  FragmentProcessor* analytic = nullptr;
  int analyticCount = 0;
  std::vector<const ClipElement*> maskElements;
  const auto& elements = clip.elements();
  for (size_t i = clip.currentRecord().oldestValidIndex; i < elements.size(); ++i) {
    const auto& element = elements[i];
    if (!element.isValid()) continue;
    if (element.geometry.kind() == ClipGeometry::Kind::Empty) {
      info.state = 0;
      return info;
    }
    if (element.outerBounds == element.innerBounds) continue;
    if (analyticCount < kMaxAnalyticClips) {
      auto* composed = makeAnalyticClipFP(element, analytic);
      if (composed != analytic) {
        analytic = composed;
        ++analyticCount;
        continue;
      }
    }
    maskElements.push_back(&element);
  }
  info.state = 2;
  if (maskElements.empty()) {
    info.clipFP = analytic;
    return info;
  }
  info.clipFP = getClipMaskFP(maskElements, clip.genID(), bounds, analytic);
  if (info.clipFP == nullptr) info.state = 0;
  return info;
}

FragmentProcessor* OpsRecorder::makeAnalyticClipFP(const ClipElement& element, FragmentProcessor* analytic) {
  const auto matrix = Matrix::Concat(originTransform(), element.localToDevice);
  if (matrix.hasPerspective()) return analytic;
  auto* allocator = context_->drawingAllocator();
  FragmentProcessor* processor = nullptr;
  const auto& geometry = element.geometry;
  if (geometry.kind() == ClipGeometry::Kind::RRect && !geometry.rrect().isRect()) {
    processor = RRectEffect::Make(allocator, geometry.rrect(), matrix, element.antiAlias);
  } else if (geometry.kind() == ClipGeometry::Kind::Rect || geometry.kind() == ClipGeometry::Kind::RRect) {
    processor = RectEffect::Make(allocator, geometry.rect(), matrix, element.antiAlias);
  }
  if (processor == nullptr) return analytic;
  return FragmentProcessor::Compose(allocator, analytic, processor);
}

FragmentProcessor* OpsRecorder::getClipMaskFP(const std::vector<const ClipElement*>& elements,
                                              uint32_t clipID, const Rect& bounds,
                                              FragmentProcessor* analytic) {
  std::shared_ptr<TextureProxy> mask;
  if (clipMaskID_ == clipID && clipMaskProxy_ != nullptr) {
    mask = clipMaskProxy_;
  } else {
    mask = makeClipMask(elements, bounds);
    clipMaskProxy_ = mask;
    if (mask != nullptr) clipMaskID_ = clipID;
  }
  if (mask == nullptr) return nullptr;
  Matrix matrix = Matrix::MakeTrans(-bounds.left, -bounds.top);
  if (renderTarget_->origin() == ImageOrigin::BottomLeft) matrix = Matrix::Concat(matrix, originTransform());
  auto* allocator = context_->drawingAllocator();
  auto* maskFP = FragmentProcessor::MulInputByChildAlpha(
      allocator, DeviceSpaceTextureEffect::Make(allocator, std::move(mask), matrix));
  if (maskFP == nullptr) return nullptr;
  return FragmentProcessor::Compose(allocator, maskFP, analytic);
}

std::shared_ptr<TextureProxy> OpsRecorder::makeClipMask(const std::vector<const ClipElement*>& elements,
                                                        const Rect& bounds) {
  const int width = static_cast<int>(std::clamp(bounds.right - bounds.left, -kMaxDimension, kMaxDimension));
  const int height = static_cast<int>(std::clamp(bounds.bottom - bounds.top, -kMaxDimension, kMaxDimension));
  if (width < 1 || height < 1) return nullptr;
  auto maskTarget = context_->proxyProvider()->createRenderTargetProxy(
      UniqueKey(), width, height, PixelFormat::ALPHA_8, 1, false, ImageOrigin::TopLeft, BackingFit::Approx);
  if (maskTarget == nullptr) return nullptr;
  // The mask is the intersection of the elements: the first is drawn, and every later one, filled
  // inversely, removes what lies outside it.
  const Rect maskBounds = Rect::MakeWH(static_cast<float>(width), static_cast<float>(height));
  const Matrix toMask = Matrix::MakeTrans(-bounds.left, -bounds.top);
  const Matrix fromMask = Matrix::MakeTrans(bounds.left, bounds.top);
  std::vector<PlacementPtr<DrawOp>> ops;
  for (const auto* element : elements) {
    auto path = element->asDevicePath();
    if (!ops.empty()) path.toggleInverseFillType();
    auto shape = Shape::ApplyMatrix(Shape::MakeFrom(std::move(path)), toMask);
    if (shape == nullptr) return nullptr;
    const AAType aaType = element->antiAlias ? AAType::Coverage : AAType::None;
    auto shapeProxy =
        context_->proxyProvider()->createGPUShapeProxy(std::move(shape), aaType, maskBounds, renderFlags_);
    PlacementPtr<DrawOp> op(
        ShapeDrawOp::Make(std::move(shapeProxy), Color::White(), fromMask, aaType).release());
    if (op == nullptr) return nullptr;
    if (!ops.empty()) op->setBlendMode(BlendMode::DstOut);
    ops.push_back(std::move(op));
  }
  auto mask = maskTarget->asTextureProxy();
  context_->drawingManager()->addOpsRenderTask(std::move(maskTarget), std::move(ops), Color::Transparent());
  return mask;
}

DstTextureInfo OpsRecorder::makeDstTextureInfo(const Rect& deviceBounds, AAType aaType) {
  if (context_->shaderCaps()->frameBufferFetchSupport) return {};
  auto targetTexture = renderTarget_->asTextureProxy();
  const bool barrier = context_->gpu()->features()->textureBarrier && targetTexture != nullptr;
  if (barrier && renderTarget_->sampleCount() <= 1) return {targetTexture, {0, 0}};
  if (deviceBounds.isEmpty()) return {};
  Rect area = deviceBounds;
  if (aaType != AAType::None) area.outset(1, 1);
  area.roundOut();
  const auto target =
      Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  if (!area.intersect(target)) return {};
  if (renderTarget_->origin() == ImageOrigin::BottomLeft) area = originTransform().mapRect(area);
  if (barrier) {
    submitOps();
    return {targetTexture, {0, 0}};
  }
  submitOps();
  auto texture = context_->proxyProvider()->createTextureProxy(
      UniqueKey(), static_cast<int>(area.width()), static_cast<int>(area.height()), renderTarget_->format(),
      false, renderTarget_->origin(), BackingFit::Approx);
  if (texture == nullptr) return {};
  context_->drawingManager()->addRenderTargetCopyTask(renderTarget_, texture, static_cast<int>(area.left),
                                                      static_cast<int>(area.top));
  return {std::move(texture), {area.left, area.top}};
}

void OpsRecorder::submitOps() {
  std::optional<Color> clear;
  if (hasClear_) clear = clearColor_;
  context_->drawingManager()->addOpsRenderTask(renderTarget_, std::move(ops_), clear);
  ops_.clear();
  hasClear_ = false;
}

void OpsRecorder::makeClosed() {
  if (renderTarget_ == nullptr) return;
  flushPendingOps(PendingOpType::None, ClipStack(), Paint());
  submitOps();
  renderTarget_ = nullptr;
  auto* manager = context_->drawingManager();
  if (listed_) {
    listed_ = false;
    // May release the last reference to this recorder: nothing follows.
    manager->removeOpsRecorder(listEntry_);
  }
}

}  // namespace vexa
