#include <cmath>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/layer_content.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"
#include "vexa/src/layers/layer_style.h"

namespace vexa {

namespace {

constexpr float kMinScale = 1.0f / 4096;

bool OverlapsWithArea(const Rect& a, const Rect& b) {
  return std::max(a.left, b.left) < std::min(a.right, b.right) &&
         std::max(a.top, b.top) < std::min(a.bottom, b.bottom);
}

// Restores a canvas to the depth it had when the guard was made.
class AutoCanvasRestore {
 public:
  explicit AutoCanvasRestore(Canvas* canvas) : canvas_(canvas), count_(canvas->save()) {}
  ~AutoCanvasRestore() { canvas_->restoreToCount(count_); }
  AutoCanvasRestore(const AutoCanvasRestore&) = delete;
  AutoCanvasRestore& operator=(const AutoCanvasRestore&) = delete;

 private:
  Canvas* canvas_;
  int count_;
};

}  // namespace

std::optional<Rect> GetLocalClipBounds(const Canvas* canvas) {
  if (canvas == nullptr) return std::nullopt;
  std::optional<Rect> clip = canvas->getClipBounds();
  Surface* surface = canvas->getSurface();
  Rect rect;
  if (clip.has_value()) {
    rect = *clip;
    if (surface != nullptr && !rect.intersect(Rect::MakeWH(static_cast<float>(surface->width()),
                                                           static_cast<float>(surface->height())))) {
      rect.setEmpty();
    }
  } else {
    if (surface == nullptr) return std::nullopt;
    rect = Rect::MakeWH(static_cast<float>(surface->width()), static_cast<float>(surface->height()));
  }
  if (!rect.isEmpty()) {
    const Matrix& matrix = canvas->getMatrix();
    if (!matrix.isIdentity()) {
      Matrix inverse;
      if (!matrix.invert(&inverse)) return Rect::MakeEmpty();
      inverse.mapRect(&rect, rect);
    }
    rect.roundOut();
  }
  return rect;
}

namespace {

bool HasOwnBackgroundStyle(const std::vector<std::shared_ptr<LayerStyle>>& styles) {
  for (const auto& style : styles) {
    if ((style->extraSourceFlags() & LayerStyle::kBackgroundSource) != 0) return true;
  }
  return false;
}

}  // namespace

bool Layer::hasBackgroundStyle() const {
  if (!dirtyDescendants_) return maxBackgroundOutset_ > 0;
  return HasOwnBackgroundStyle(layerStyles_) || hasDescendantBackgroundStyle();
}

bool Layer::hasDescendantBackgroundStyle() const {
  for (const auto& child : children_) {
    if (child->dirtyDescendants_) {
      if (HasOwnBackgroundStyle(child->layerStyles_) || child->hasDescendantBackgroundStyle()) return true;
    } else if (child->maxBackgroundOutset_ > 0) {
      return true;
    }
  }
  return false;
}

void Layer::draw(Canvas* canvas, float alpha, BlendMode blendMode) {
  if (canvas == nullptr || !(alpha > 0)) return;
  LayerDrawParams params;
  params.dstColorSpace = ColorSpace::MakeSRGB();
  const Rect rawBounds = getBoundsInternal(Matrix3D(), false);
  Rect drawRect = rawBounds;
  if (auto clip = GetLocalClipBounds(canvas)) {
    if (!drawRect.intersect(*clip)) return;
    drawRect.roundOut();
  }
  if (drawRect.isEmpty()) return;

  Matrix3D inverse;
  const Matrix3D global = getGlobalMatrix3D();
  const bool invertible = global.invert(&inverse);
  std::vector<Rect> renderRects;
  if (invertible && root_ != nullptr) {
    root_->updateRenderBounds(nullptr, false);
    renderRects.push_back(global.mapRect(drawRect));
    params.renderRects = &renderRects;
  }
  if (Surface* surface = canvas->getSurface()) {
    if (auto colorSpace = surface->colorSpace()) params.dstColorSpace = colorSpace;
    if ((surface->renderFlags() & 1) == 0) params.context = surface->getContext();
  }
  AutoCanvasRestore restore(canvas);
  drawLayer(params, canvas, alpha, blendMode);
}

bool Layer::drawLayer(const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode blendMode) {
  if (std::fabs(canvas->getMatrix().getMaxScale()) <= kMinScale) return true;
  if (params.renderRects != nullptr && !params.renderRects->empty() && !renderBounds_.isEmpty()) {
    bool meets = false;
    for (const Rect& rect : *params.renderRects) meets = meets || OverlapsWithArea(rect, renderBounds_);
    if (!meets) return true;
  }
  if (canPreserve3D()) {
    drawDirectly(params, canvas, alpha);
  } else if (blendMode != BlendMode::SrcOver || !passThroughBackground_ || (alpha < 1 && groupOpacity_)) {
    drawOffscreen(params, canvas, alpha, blendMode);
  } else {
    drawDirectly(params, canvas, alpha);
  }
  return true;
}

void Layer::drawDirectly(const LayerDrawParams& params, Canvas* canvas, float alpha) {
  drawContents(params, canvas, alpha, nullptr);
}

void Layer::drawContents(const LayerDrawParams& params, Canvas* canvas, float alpha, const Layer* stopLayer) {
  bool foregroundRemains = false;
  auto content = getContent();
  if (content != nullptr) foregroundRemains = content->drawDefault(canvas, alpha, edgeAntialiasing_);
  drawChildren(params, canvas, alpha, stopLayer);
  if (stopLayer != nullptr) return;
  if (foregroundRemains) content->drawForeground(canvas, alpha, edgeAntialiasing_);
}

bool Layer::drawChildren(const LayerDrawParams& params, Canvas* canvas, float alpha, const Layer* stopLayer) {
  for (const auto& child : children_) {
    if (child.get() == stopLayer) break;
    if (child->maskOwner_ != nullptr || !child->visible_ || !(child->alpha_ > 0)) continue;
    drawChild(params, canvas, child.get(), alpha);
  }
  return true;
}

bool Layer::drawChild(const LayerDrawParams& params, Canvas* canvas, Layer* child, float alpha) {
  AutoCanvasRestore restore(canvas);
  canvas->concat(child->getMatrixWithScrollRect().asMatrix());
  if (child->scrollRect_ != nullptr) canvas->clipRect(*child->scrollRect_, child->edgeAntialiasing_);
  return child->drawLayer(params, canvas, alpha * child->alpha_, child->blendMode_);
}

bool Layer::drawOffscreen(const LayerDrawParams& params, Canvas* canvas, float alpha, BlendMode blendMode) {
  // The subtree is drawn into a layer of the canvas and composited once with alpha and blend mode.
  CanvasPaint paint;
  paint.paint.setAlpha(alpha);
  paint.paint.setBlendMode(blendMode);
  paint.paint.setAntiAlias(false);
  canvas->saveLayer(&paint);
  drawDirectly(params, canvas, 1.0f);
  canvas->restore();
  return true;
}

}  // namespace vexa
