#include "vexa/src/gpu/render_context.h"

#include <cmath>

#include "vexa/src/core/clip_stack.h"
#include "vexa/src/core/paint.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/core/rrect.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/stroke.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/ops_recorder.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/stroke_shape.h"

namespace vexa {

RenderContext::RenderContext(std::shared_ptr<RenderTargetProxy> renderTarget, uint32_t renderFlags,
                             bool clearAll, Surface* surface, std::shared_ptr<ColorSpace> colorSpace)
    : renderTarget_(std::move(renderTarget)),
      renderFlags_(renderFlags),
      surface_(surface),
      colorSpace_(std::move(colorSpace)) {
  if (clearAll && renderTarget_ != nullptr && renderTarget_->getContext() != nullptr) {
    opsRecorder_ = renderTarget_->getContext()->drawingManager()->addOpsRecorder(
        renderTarget_, renderFlags_, Color::Transparent(), colorSpace_);
  }
}

RenderContext::~RenderContext() = default;

bool RenderContext::hasOpenPass() const {
  return opsRecorder_ != nullptr && !opsRecorder_->isClosed();
}

bool RenderContext::flush() {
  if (opsRecorder_ == nullptr) return false;
  const bool wasOpen = !opsRecorder_->isClosed();
  opsRecorder_->makeClosed();
  opsRecorder_ = nullptr;
  return wasOpen;
}

void RenderContext::replaceRenderTarget(std::shared_ptr<RenderTargetProxy> newTarget,
                                        std::shared_ptr<Image> oldContent) {
  // Whatever was recorded for the old target goes to it first.
  if (opsRecorder_ != nullptr) {
    opsRecorder_->makeClosed();
    opsRecorder_ = nullptr;
  }
  renderTarget_ = std::move(newTarget);
  if (oldContent == nullptr || renderTarget_ == nullptr || renderTarget_->getContext() == nullptr) return;
  opsRecorder_ = renderTarget_->getContext()->drawingManager()->addOpsRecorder(renderTarget_, renderFlags_,
                                                                               std::nullopt, colorSpace_);
  // The old pixels replace whatever the new target holds.
  const auto area =
      Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  Paint paint;
  paint.setColor(Color::White());
  paint.setBlendMode(BlendMode::Src);
  paint.setAntiAlias(false);
  opsRecorder_->fillImageRect(std::move(oldContent), area, area,
                              SamplingOptions{FilterMode::Linear, MipmapMode::Linear}, Matrix::I(),
                              ClipStack(), paint, SrcRectConstraint::Fast);
}

OpsRecorder* RenderContext::getOpsRecorder(bool discardContent) {
  if (surface_ != nullptr && !surface_->aboutToDraw(discardContent)) return nullptr;
  if (opsRecorder_ == nullptr || opsRecorder_->isClosed()) {
    if (renderTarget_ == nullptr || renderTarget_->getContext() == nullptr) return nullptr;
    opsRecorder_ = renderTarget_->getContext()->drawingManager()->addOpsRecorder(renderTarget_, renderFlags_,
                                                                                 std::nullopt, colorSpace_);
  } else if (discardContent) {
    opsRecorder_->discardAll();
  }
  return opsRecorder_.get();
}

void RenderContext::drawFill(const Paint& paint) {
  auto* recorder = getOpsRecorder(paint.isOpaque());
  if (recorder == nullptr) return;
  const auto bounds =
      Rect::MakeWH(static_cast<float>(renderTarget_->width()), static_cast<float>(renderTarget_->height()));
  recorder->fillRect(bounds, Matrix::I(), ClipStack(), paint, nullptr);
}

void RenderContext::drawRect(const Rect& rect, const Matrix& matrix, const ClipStack& clip,
                             const Paint& paint, const Stroke* stroke) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr) return;
  recorder->fillRect(rect, matrix, clip, paint, stroke);
}

void RenderContext::drawRRect(const RRect& rRect, const Matrix& matrix, const ClipStack& clip,
                              const Paint& paint, const Stroke* stroke) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr) return;
  // Without corner radii the rectangle ops draw it (the ellipse forms need radii to divide by).
  if (rRect.isRect()) {
    recorder->fillRect(rRect.rect, matrix, clip, paint, stroke);
    return;
  }
  recorder->fillRRect(rRect, matrix, clip, paint, stroke);
}

void RenderContext::drawPath(const Path& path, const Matrix& matrix, const ClipStack& clip,
                             const Paint& paint) {
  drawShape(Shape::MakeFrom(path), matrix, clip, paint, nullptr);
}

void RenderContext::drawShape(std::shared_ptr<Shape> shape, const Matrix& matrix, const ClipStack& clip,
                              const Paint& paint, const Stroke* stroke) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr || shape == nullptr) return;
  if (stroke != nullptr) {
    if (stroke->isHairlineUnder(matrix)) {
      recorder->drawHairline(std::move(shape), matrix, clip, paint, *stroke);
      return;
    }
    recorder->fillShape(Shape::ApplyStroke(std::move(shape), stroke), matrix, clip, paint);
    return;
  }
  // A stroke shape (alone or under a matrix) that is a hairline on the device draws as one.
  auto [shapeMatrix, strokeShape] = Shape::SplitStrokeAndMatrix(shape);
  if (strokeShape != nullptr) {
    const auto& inner = static_cast<const StrokeShape&>(*strokeShape);
    const auto combined = Matrix::Concat(matrix, shapeMatrix);
    if (inner.stroke().isHairlineUnder(combined)) {
      recorder->drawHairline(inner.shape(), combined, clip, paint, inner.stroke());
      return;
    }
  }
  recorder->fillShape(std::move(shape), matrix, clip, paint);
}

void RenderContext::drawMesh(std::shared_ptr<Mesh> mesh, const Matrix& matrix, const ClipStack& clip,
                             const Paint& paint) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr) return;
  recorder->drawMesh(std::move(mesh), matrix, clip, paint);
}

void RenderContext::drawImage(std::shared_ptr<Image> image, const SamplingOptions& sampling,
                              const Matrix& matrix, const ClipStack& clip, const Paint& paint) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr) return;
  recorder->fillImage(std::move(image), sampling, matrix, clip, paint);
}

void RenderContext::drawImageRect(std::shared_ptr<Image> image, const Rect& src, const Rect& dst,
                                  const SamplingOptions& sampling, const Matrix& matrix,
                                  const ClipStack& clip, const Paint& paint, SrcRectConstraint constraint,
                                  const Rect* extra) {
  auto* recorder = getOpsRecorder(false);
  if (recorder == nullptr) return;
  // Strict draws never sample mipmaps (a coarser level reaches outside the source rectangle), and
  // neither do draws that keep the image's scale.
  SamplingOptions options = sampling;
  if (constraint == SrcRectConstraint::Strict) {
    options.mipmapMode = MipmapMode::None;
  } else if (options.mipmapMode != MipmapMode::None) {
    const float columnX = std::hypot(matrix.getScaleX(), matrix.getSkewY());
    const float columnY = std::hypot(matrix.getSkewX(), matrix.getScaleY());
    if (columnX == 1 && columnY == 1) options.mipmapMode = MipmapMode::None;
  }
  recorder->fillImageRect(std::move(image), src, dst, options, matrix, clip, paint, constraint, extra);
}

}  // namespace vexa
