#include "vexa/src/gpu/render_context.h"

#include <cmath>
#include <vector>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/ops_render_task.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {
namespace {

template <typename T>
T* Place(BlockAllocator* allocator, const T& value) {
  return new (allocator->allocate(sizeof(T))) T(value);
}

// A paint the rectangle op draws as it is: one colour, no shader or filters.
bool IsPlainColor(const Paint& paint) {
  return paint.getShader() == nullptr && paint.getMaskFilter() == nullptr &&
         paint.getColorFilter() == nullptr;
}

bool IsWholePixels(const Rect& rect) {
  return std::floor(rect.left) == rect.left && std::floor(rect.top) == rect.top &&
         std::floor(rect.right) == rect.right && std::floor(rect.bottom) == rect.bottom;
}

}  // namespace

RenderContext::RenderContext(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags,
                             bool clearAll, Surface* surface, std::shared_ptr<ColorSpace> colorSpace)
    : renderTarget_(std::move(renderTarget)),
      renderFlags_(renderFlags),
      surface_(surface),
      colorSpace_(std::move(colorSpace)) {
  if (clearAll && renderTarget_ != nullptr) {
    OpsRenderTask::Add(renderTarget_->getContext(), renderTarget_, {}, Color::Transparent());
    open_ = true;
  }
}

RenderContext::~RenderContext() = default;

bool RenderContext::flush() {
  const bool wasOpen = open_;
  open_ = false;
  return wasOpen;
}

void RenderContext::replaceRenderTarget(std::shared_ptr<RenderTargetProxy> newTarget, bool copyContent) {
  auto oldTarget = std::move(renderTarget_);
  renderTarget_ = std::move(newTarget);
  if (!copyContent || oldTarget == nullptr || renderTarget_ == nullptr) return;
  auto destination = renderTarget_->asTextureProxy();
  if (destination == nullptr) return;
  renderTarget_->getContext()->drawingManager()->addRenderTargetCopyTask(std::move(oldTarget),
                                                                         std::move(destination), 0, 0);
  open_ = true;
}

bool RenderContext::beginDraw(bool discardContent) {
  if (surface_ != nullptr && !surface_->aboutToDraw(discardContent)) return false;
  if (renderTarget_ == nullptr || renderTarget_->getContext() == nullptr) return false;
  open_ = true;
  return true;
}

void RenderContext::addRectOp(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                              const Paint& paint, const Stroke* stroke) {
  if (!IsPlainColor(paint)) return;
  Rect scissor = {};
  switch (clip.state()) {
    case ClipState::Empty:
      return;
    case ClipState::WideOpen:
      break;
    case ClipState::DeviceRect:
      // A pixel-aligned clip is a scissor; other clips need coverage masks.
      if (!IsWholePixels(clip.bounds())) return;
      scissor = clip.bounds();
      if (scissor.isEmpty()) return;
      break;
    case ClipState::Complex:
      return;
  }
  auto* context = renderTarget_->getContext();
  auto* allocator = context->drawingAllocator();
  const AAType aaType = !paint.isAntiAlias()               ? AAType::None
                        : renderTarget_->sampleCount() > 1 ? AAType::MSAA
                                                           : AAType::Coverage;
  std::vector<RectRecord*> records = {Place(allocator, RectRecord{rect, matrix, paint.getColor()})};
  std::vector<Rect*> uvRects;
  std::vector<Rect*> subsets;
  std::vector<Stroke*> strokes;
  if (stroke != nullptr) strokes.push_back(Place(allocator, *stroke));
  auto* generator = RectsVertexGenerator::MakeFrom(allocator, &records, &uvRects, &subsets, aaType, false,
                                                   RectSubsetMode::None, &strokes, colorSpace_);
  auto op = RectBatchDrawOp::Make(context, generator, renderFlags_);
  if (op == nullptr) return;
  op->setBlendMode(paint.getBlendMode());
  if (!scissor.isEmpty()) op->setScissorRect(scissor);
  std::vector<PlacementPtr<DrawOp>> ops;
  ops.emplace_back(op.release());
  OpsRenderTask::Add(context, renderTarget_, std::move(ops), std::nullopt);
}

void RenderContext::drawFill(const Paint& paint) {
  if (!beginDraw(paint.isOpaque())) return;
  const bool replaces = paint.getBlendMode() == BlendMode::Src ||
                        (paint.getBlendMode() == BlendMode::SrcOver && paint.isOpaque());
  if (replaces && IsPlainColor(paint) && colorSpace_ == nullptr) {
    // A colour that replaces every pixel is a clear of the target (with premultiplied values).
    auto color = paint.getColor();
    color.red *= color.alpha;
    color.green *= color.alpha;
    color.blue *= color.alpha;
    OpsRenderTask::Add(renderTarget_->getContext(), renderTarget_, {}, color);
    return;
  }
  const auto bounds =
      Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  addRectOp(bounds, Matrix::I(), ClipStack(), paint, nullptr);
}

void RenderContext::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                             const Paint& paint, const Stroke* stroke) {
  if (!beginDraw(false)) return;
  addRectOp(rect, matrix, clip, paint, stroke);
}

void RenderContext::drawRRect(const RRect&, const Matrix&, const ClipStack&, const Paint&, const Stroke*) {
  if (!beginDraw(false)) return;
}

void RenderContext::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                             const Paint& paint) {
  drawShape(Shape::MakeFrom(path), matrix, clip, paint, nullptr);
}

void RenderContext::drawShape(std::shared_ptr<Shape>, const Matrix&, const ClipStack&, const Paint&,
                              const Stroke*) {
  if (!beginDraw(false)) return;
}

void RenderContext::drawMesh(std::shared_ptr<Mesh>, const Matrix&, const ClipStack&, const Paint&) {
  if (!beginDraw(false)) return;
}

void RenderContext::drawImage(std::shared_ptr<Image>, const SamplingOptions&, const Matrix&, const ClipStack&,
                              const Paint&) {
  if (!beginDraw(false)) return;
}

void RenderContext::drawImageRect(std::shared_ptr<Image>, const Rect&, const Rect&, const SamplingOptions&,
                                  const Matrix&, const ClipStack&, const Paint&, SrcRectConstraint,
                                  const Rect*) {
  if (!beginDraw(false)) return;
}

void RenderContext::drawGlyphRunList(std::shared_ptr<GlyphRunList>, const Matrix&, const ClipStack&,
                                     const Paint&, const Stroke*) {
  if (!beginDraw(false)) return;
}

void RenderContext::drawLayer(std::shared_ptr<Picture>, std::shared_ptr<ImageFilter>, const Matrix&,
                              const ClipStack&, const Paint&) {
  if (!beginDraw(false)) return;
}

}  // namespace vexa
