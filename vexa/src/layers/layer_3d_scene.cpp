#include "vexa/src/layers/layer_3d_scene.h"

#include <cmath>
#include <limits>
#include <unordered_map>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_shader.h"
#include "vexa/src/core/picture.h"
#include "vexa/src/core/picture_image.h"
#include "vexa/src/core/picture_recorder.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/context_3d_compositor.h"
#include "vexa/src/layers/background_drawer.h"
#include "vexa/src/layers/layer.h"
#include "vexa/src/layers/layer_draw_params.h"

namespace vexa {

namespace {

constexpr float kMaxFinite = std::numeric_limits<float>::max();
// Layer images beyond this many pixels on a side are not made.
constexpr double kMaxPlanSide = 1 << 16;

const SamplingOptions kMipmapSampling = {FilterMode::Linear, MipmapMode::Linear, false};

bool IsFiniteValue(float value) {
  return std::fabs(value) <= kMaxFinite;
}

// The area a layer takes in its 3D context: what the layer itself draws over its subtree's
// space when it keeps its children in 3D, else the whole subtree drawn flat.
Rect CollectedBounds(Layer* layer) {
  if (layer->canPreserve3D())
    return layer->getOffscreenBounds(std::nullopt, false).value_or(Rect::MakeEmpty());
  return layer->getBounds(nullptr, false);
}

}  // namespace

double MinScaleSquared(float a, float b, float c, float d) {
  const double da = a, db = b, dc = c, dd = d;
  const double s = da * da + db * db + dc * dc + dd * dd;
  const double det = da * dd - db * dc;
  const double t = (std::sqrt(std::max(s * s - 4 * det * det, 0.0)) + s) / 2;
  return t > 0 ? det * det / t : 0;
}

bool computeLayerRasterPlan(const Matrix3D& matrix, const Rect& bounds, const Rect& clip, float contentScale,
                            LayerRasterPlan* plan) {
  if (plan == nullptr) return false;
  *plan = LayerRasterPlan();
  const float xs[4] = {bounds.left, bounds.right, bounds.right, bounds.left};
  const float ys[4] = {bounds.top, bounds.top, bounds.bottom, bounds.bottom};
  for (int i = 0; i < 4; ++i) {
    // A NaN w fails as well: such a corner has no place on screen.
    if (!(matrix.mapHomogeneous(xs[i], ys[i], 0, 1)[3] > 0)) return false;
  }
  Rect local;
  Rect device;
  if (!ProjectRectWithClip(bounds, clip, matrix, &local, &device)) return false;
  local.roundOut();
  Rect visible = local;
  if (!visible.intersect(bounds)) return false;
  device.roundOut();
  if (!(visible.width() > 0) || !(visible.height() > 0) || !(device.width() > 0) || !(device.height() > 0)) {
    return false;
  }
  // The image keeps the pixel grid of the whole layer at the content scale, whatever part of it
  // is visible: a layer cut by a clip (a dirty region or a tile) samples the same pixels as the
  // whole layer drawn without it, so partial frames equal full ones.
  const float scale = contentScale;
  if (!(scale > 0)) return false;
  const double firstColumn = std::floor((static_cast<double>(visible.left) - bounds.left) * scale);
  const double firstRow = std::floor((static_cast<double>(visible.top) - bounds.top) * scale);
  const double columns = std::ceil(static_cast<double>(bounds.width()) * scale);
  const double rows = std::ceil(static_cast<double>(bounds.height()) * scale);
  const double lastColumn =
      std::min(std::ceil((static_cast<double>(visible.right) - bounds.left) * scale), columns);
  const double lastRow =
      std::min(std::ceil((static_cast<double>(visible.bottom) - bounds.top) * scale), rows);
  if (!(lastColumn > firstColumn) || !(lastRow > firstRow) || lastColumn - firstColumn > kMaxPlanSide ||
      lastRow - firstRow > kMaxPlanSide) {
    return false;
  }
  visible = Rect::MakeLTRB(static_cast<float>(bounds.left + firstColumn / scale),
                           static_cast<float>(bounds.top + firstRow / scale),
                           std::min(bounds.right, static_cast<float>(bounds.left + lastColumn / scale)),
                           std::min(bounds.bottom, static_cast<float>(bounds.top + lastRow / scale)));
  plan->visibleRect = visible;
  plan->matrix = Matrix::MakeScale(scale, scale);
  plan->matrix.postTranslate(static_cast<float>(-bounds.left * scale - firstColumn),
                             static_cast<float>(-bounds.top * scale - firstRow));
  plan->width = std::max(1, static_cast<int32_t>(lastColumn - firstColumn));
  plan->height = std::max(1, static_cast<int32_t>(lastRow - firstRow));

  const float m30 = matrix.getRowColumn(3, 0);
  const float m31 = matrix.getRowColumn(3, 1);
  const float m33 = matrix.getRowColumn(3, 3);
  if (m30 == 0 && m31 == 0 && m33 > 0) {
    const float kx = static_cast<float>(plan->width) / visible.width();
    const float ky = static_cast<float>(plan->height) / visible.height();
    if (kx > 0 && ky > 0) {
      const float a = matrix.getRowColumn(0, 0) / m33 / kx;
      const float b = matrix.getRowColumn(0, 1) / m33 / ky;
      const float c = matrix.getRowColumn(1, 0) / m33 / kx;
      const float d = matrix.getRowColumn(1, 1) / m33 / ky;
      if (IsFiniteValue(a) && IsFiniteValue(b) && IsFiniteValue(c) && IsFiniteValue(d)) {
        const double minScale = MinScaleSquared(a, b, c, d);
        plan->mipmapped = minScale < 1.0 || !std::isfinite(minScale);
      }
    }
  }
  return true;
}

// --- Layer3DScene -----------------------------------------------------------------------------

std::shared_ptr<Layer3DScene> Layer3DScene::Make(bool pictureKind, Context* context, const Rect& bounds,
                                                 float contentScale, std::shared_ptr<ColorSpace> colorSpace) {
  std::shared_ptr<Layer3DScene> scene;
  if (pictureKind) {
    scene = std::make_shared<PictureLayer3DScene>(bounds, contentScale, std::move(colorSpace));
  } else {
    if (context == nullptr) return nullptr;
    auto compositor = std::make_shared<Context3DCompositor>(context, static_cast<int>(bounds.width()),
                                                            static_cast<int>(bounds.height()), colorSpace);
    scene =
        std::make_shared<GpuLayer3DScene>(std::move(compositor), bounds, contentScale, std::move(colorSpace));
  }
  if (scene->weakThis_.expired()) scene->weakThis_ = scene;
  return scene;
}

Layer3DScene::Layer3DScene(const Rect& bounds, float contentScale, std::shared_ptr<ColorSpace> colorSpace)
    : bounds_(bounds), contentScale_(contentScale), colorSpace_(std::move(colorSpace)) {}

Layer3DScene::~Layer3DScene() = default;

void Layer3DScene::collectLayers(Layer* layer, const Matrix3D& matrix, float alpha,
                                 LayerDrawCallback drawLayerFn) {
  drawLayerFn_ = std::move(drawLayerFn);
  collect(layer, matrix, alpha, 0);
}

void Layer3DScene::collect(Layer* layer, const Matrix3D& matrix, float alpha, int32_t depth) {
  if (layer == nullptr) return;
  const Rect bounds = CollectedBounds(layer);
  if (!bounds.isEmpty()) addLayer(layer, bounds, matrix, alpha, depth, layer->hasBackgroundStyle());
  if (!layer->canPreserve3D()) return;
  for (const auto& child : layer->children()) {
    if (child->maskOwner() != nullptr || !child->visible() || !(child->alpha() > 0)) continue;
    Matrix3D childMatrix;
    childMatrix.setConcat(matrix, child->getMatrixWithScrollRect());
    collect(child.get(), childMatrix, child->alpha() * alpha, depth + 1);
  }
}

bool Layer3DScene::drawLayer(Layer* layer, const LayerDrawParams& params, Canvas* canvas, float alpha,
                             BlendMode blendMode) const {
  if (layer == nullptr || drawLayerFn_ == nullptr) return false;
  const Layer* previous = drawingLayer_;
  drawingLayer_ = layer;
  const bool result = drawLayerFn_(layer, params, canvas, alpha, blendMode);
  drawingLayer_ = previous;
  return result;
}

// --- PictureLayer3DScene ----------------------------------------------------------------------

PictureLayer3DScene::PictureLayer3DScene(const Rect& bounds, float contentScale,
                                         std::shared_ptr<ColorSpace> colorSpace)
    : Layer3DScene(bounds, contentScale, std::move(colorSpace)) {}

void PictureLayer3DScene::addLayer(Layer* layer, const Rect& bounds, const Matrix3D& matrix, float alpha,
                                   int32_t, bool) {
  Layer3DRecord record;
  record.layer = layer;
  record.matrix = matrix;
  record.bounds = bounds;
  record.alpha = alpha;
  records_.push_back(record);
}

void PictureLayer3DScene::finishAndDraw(const LayerDrawParams& params, Canvas* canvas) {
  if (records_.empty() || canvas == nullptr) return;
  struct Kept {
    std::shared_ptr<Image> image;
    Matrix3D matrix;
    float left;
    float top;
  };
  std::vector<Kept> kept;
  auto self = weakThis_.lock();
  for (const auto& record : records_) {
    // The layer's colours are recorded (the contour recorder of the outer drawing keeps only
    // coverage, and its cover test works in that drawing's device space, not this one's).
    PictureRecorder recorder;
    Canvas* recordingCanvas = recorder.beginRecording();
    recordingCanvas->scale(contentScale_, contentScale_);
    LayerDrawParams layerParams = params;
    layerParams.scene3D = self;
    layerParams.recordingContext = nullptr;
    layerParams.backgroundDrawer = BackgroundDrawer::Default();
    drawLayer(record.layer, layerParams, recordingCanvas, record.alpha, BlendMode::SrcOver);
    auto picture = recorder.finishRecordingAsPicture();
    if (picture == nullptr) continue;
    Rect rect = picture->getBounds();
    rect.roundOut();
    if (rect.isEmpty()) continue;
    const Matrix toImage = Matrix::MakeTrans(-rect.left, -rect.top);
    auto image = PictureImage::Make(std::move(picture), static_cast<int>(rect.width()),
                                    static_cast<int>(rect.height()), &toImage, colorSpace_);
    if (image != nullptr) kept.push_back({std::move(image), record.matrix, rect.left, rect.top});
  }
  if (kept.empty()) return;
  CanvasPaint paint;
  paint.paint.setColor({1, 1, 1, 1});
  paint.paint.setBlendMode(BlendMode::SrcOver);
  paint.paint.setAntiAlias(true);
  const int outer = canvas->save();
  for (const auto& item : kept) {
    const int inner = canvas->save();
    Matrix matrix = item.matrix.asMatrix();
    matrix.preTranslate(item.left / contentScale_, item.top / contentScale_);
    matrix.preScale(1 / contentScale_, 1 / contentScale_);
    canvas->concat(matrix);
    canvas->drawImage(item.image, kMipmapSampling, &paint);
    canvas->restoreToCount(inner);
  }
  canvas->restoreToCount(outer);
}

// --- Layer3DBackdropSource --------------------------------------------------------------------

Layer3DBackdropSource::Layer3DBackdropSource(Context3DCompositor* compositor, const Rect& bounds,
                                             float contentScale, std::shared_ptr<ColorSpace> colorSpace)
    : compositor_(compositor) {
  matrix = Matrix::MakeScale(1 / contentScale, 1 / contentScale);
  matrix.preTranslate(bounds.left, bounds.top);
  canvasMatrix = matrix;
  this->bounds = matrix.mapRect(Rect::MakeWH(bounds.width(), bounds.height()));
  scale = 1.0f;
  this->colorSpace = std::move(colorSpace);
}

std::shared_ptr<Image> Layer3DBackdropSource::makeSnapshot() {
  return compositor_ != nullptr ? compositor_->makeSnapshot() : nullptr;
}

// --- GpuLayer3DScene --------------------------------------------------------------------------

GpuLayer3DScene::GpuLayer3DScene(std::shared_ptr<Context3DCompositor> compositor, const Rect& bounds,
                                 float contentScale, std::shared_ptr<ColorSpace> colorSpace)
    : Layer3DScene(bounds, contentScale, std::move(colorSpace)), compositor_(std::move(compositor)) {}

GpuLayer3DScene::~GpuLayer3DScene() = default;

void GpuLayer3DScene::addLayer(Layer* layer, const Rect& bounds, const Matrix3D& matrix, float alpha,
                               int32_t depth, bool needsBackdrop) {
  Layer3DRecord record;
  record.layer = layer;
  record.matrix = matrix;
  record.bounds = bounds;
  record.depth = depth;
  record.alpha = alpha;
  record.antialias = layer != nullptr && layer->edgeAntialiasing();
  record.needsBackdrop = needsBackdrop;
  records_.push_back(record);
  needsBackdrop_ = needsBackdrop_ || needsBackdrop;
}

bool GpuLayer3DScene::primeCompositorFromOuterCanvas(Canvas* outerCanvas) {
  Surface* surface = outerCanvas != nullptr ? outerCanvas->getSurface() : nullptr;
  if (surface == nullptr) {
    PrintError("primeCompositorFromOuterCanvas: outer canvas has no surface, 3D backdrop is unavailable");
    return false;
  }
  auto snapshot = surface->makeImageSnapshot();
  if (snapshot == nullptr) return false;
  const int width = static_cast<int>(bounds_.right - bounds_.left);
  const int height = static_cast<int>(bounds_.bottom - bounds_.top);
  if (width <= 0 || height <= 0) return false;
  Matrix matrix = outerCanvas->getMatrix();
  matrix.preScale(1 / contentScale_, 1 / contentScale_);
  matrix.preTranslate(bounds_.left, bounds_.top);
  Matrix inverse;
  if (matrix.isIdentity()) {
    inverse.reset();
  } else if (!matrix.invert(&inverse)) {
    return false;
  }
  PictureRecorder recorder;
  recorder.beginRecording()->drawImage(std::move(snapshot), kMipmapSampling);
  auto picture = recorder.finishRecordingAsPicture();
  if (picture == nullptr) return false;
  auto image = PictureImage::Make(std::move(picture), width, height, &inverse, colorSpace_);
  if (image != nullptr && compositor_ != nullptr) compositor_->drawBackdrop(std::move(image));
  return true;
}

std::shared_ptr<Image> GpuLayer3DScene::renderLayerImage(
    Layer* layer, float alpha, BlendMode blendMode, LayerDrawParams* layerParams, const LayerRasterPlan& plan,
    Layer3DBackdropSource* backdrop, BackgroundCache* captureCache, const Matrix& layerMatrix) {
  if (plan.width <= 0 || plan.height <= 0) return nullptr;
  auto surface = Surface::MakeFrom(layerParams->context, plan.width, plan.height, false, 1, plan.mipmapped, 0,
                                   colorSpace_);
  if (surface == nullptr) return nullptr;
  Canvas* canvas = surface->getCanvas();
  canvas->setMatrix(plan.matrix);
  // While the background is captured, the layer reads what lies behind it in the context.
  std::unique_ptr<BackgroundCaptureDrawer> capture;
  if (captureCache != nullptr && backdrop != nullptr) {
    layerParams->backgroundDrawer = BackgroundDrawer::Default();
    const Rect area = layerMatrix.mapRect(plan.visibleRect);
    if (auto target = backdrop->makeChild(surface.get(), area, layerMatrix, plan.matrix)) {
      capture = std::make_unique<BackgroundCaptureDrawer>(captureCache, std::move(target));
      layerParams->backgroundDrawer = capture.get();
    }
  }
  layerParams->scene3D = weakThis_.lock();
  drawLayer(layer, *layerParams, canvas, alpha, blendMode);
  layerParams->scene3D = nullptr;
  auto image = surface->makeImageSnapshot();
  if (capture != nullptr) layerParams->backgroundDrawer = BackgroundDrawer::Default();
  return image;
}

void GpuLayer3DScene::finishAndDraw(const LayerDrawParams& params, Canvas* canvas) {
  if (records_.empty() || params.context == nullptr || canvas == nullptr || compositor_ == nullptr) return;
  const Rect clip = Rect::MakeWH(bounds_.width(), bounds_.height());

  std::unordered_map<const Layer*, LayerRasterPlan> plans;
  std::unordered_map<const Layer*, Matrix> matrices;
  std::unordered_map<const Layer*, bool> backdropFlags;
  std::unordered_map<const Layer*, std::shared_ptr<Image>> images;
  plans.max_load_factor(1.0f);
  matrices.max_load_factor(1.0f);
  backdropFlags.max_load_factor(1.0f);
  images.max_load_factor(1.0f);
  plans.reserve(records_.size());
  matrices.reserve(records_.size());
  backdropFlags.reserve(records_.size());
  images.reserve(records_.size());

  for (const auto& record : records_) {
    Matrix3D matrix = record.matrix;
    matrix.postScale(contentScale_, contentScale_, 1);
    matrix.postTranslate(-bounds_.left, -bounds_.top, 0);
    LayerRasterPlan plan;
    if (!computeLayerRasterPlan(matrix, record.bounds, clip, contentScale_, &plan)) continue;
    plans.emplace(record.layer, plan);
    Context3DCompositor::PolygonArgs args;
    args.order = record.depth;
    args.alpha = record.alpha;
    args.aaType = static_cast<uint8_t>(record.antialias ? AAType::Coverage : AAType::None);
    args.groupOpacity = record.layer->groupOpacity();
    compositor_->addPolygon(record.layer, plan.visibleRect, matrix, args);
  }
  const std::vector<LayerPolygon*> order = compositor_->buildDrawOrder();
  const bool primed = needsBackdrop_ && primeCompositorFromOuterCanvas(canvas);
  BackgroundCache* captureCache = nullptr;
  std::unique_ptr<Layer3DBackdropSource> backdrop;
  if (params.backgroundDrawer != nullptr && primed) {
    if (auto* captureDrawer = params.backgroundDrawer->asCaptureDrawer()) {
      captureCache = captureDrawer->cache();
      backdrop =
          std::make_unique<Layer3DBackdropSource>(compositor_.get(), bounds_, contentScale_, colorSpace_);
    }
  }

  for (const auto& record : records_) {
    matrices.emplace(record.layer, record.matrix.asMatrix());
    backdropFlags.emplace(record.layer, record.needsBackdrop);
  }
  LayerDrawParams layerParams = params;
  for (const LayerPolygon* polygon : order) {
    Layer* layer = const_cast<Layer*>(polygon->layer());
    if (layer == nullptr) continue;
    auto flag = backdropFlags.find(layer);
    const bool needsBackdrop = flag != backdropFlags.end() && flag->second;
    const float alpha = layer->groupOpacity() ? 1.0f : polygon->alpha();
    auto plan = plans.find(layer);
    if (plan == plans.end()) continue;
    const BlendMode mode = layer->blendMode();
    auto layerMatrix = matrices.find(layer);
    const Matrix matrix2D = layerMatrix != matrices.end() ? layerMatrix->second : Matrix::I();
    std::shared_ptr<Image> image;
    if (!needsBackdrop) {
      auto found = images.find(layer);
      if (found != images.end()) {
        image = found->second;
      } else {
        image = renderLayerImage(layer, alpha, mode, &layerParams, plan->second, backdrop.get(), captureCache,
                                 matrix2D);
        images.emplace(layer, image);
      }
    } else {
      image = renderLayerImage(layer, alpha, mode, &layerParams, plan->second, backdrop.get(), captureCache,
                               matrix2D);
    }
    if (image != nullptr) compositor_->drawPolygon(polygon, std::move(image));
  }
  auto result = compositor_->finish();
  if (result == nullptr) return;
  const int saveCount = canvas->save();
  Matrix matrix = Matrix::MakeScale(1 / contentScale_, 1 / contentScale_);
  matrix.preTranslate(bounds_.left, bounds_.top);
  canvas->concat(matrix);
  canvas->drawImage(std::move(result), kMipmapSampling);
  canvas->restoreToCount(saveCount);
}

// --- Layer ------------------------------------------------------------------------------------

void Layer::drawIn3DContext(const LayerDrawParams& params, Canvas* canvas, const Matrix3D& matrix,
                            const LayerDrawCallback& drawLayerFn, float alpha) {
  Rect bounds = getBoundsInternal(matrix, false);
  if (params.context == nullptr || canvas == nullptr) return;
  if (auto clip = GetLocalClipBounds(canvas)) {
    if (!bounds.intersect(*clip)) return;
  }
  const float scale = canvas->getMatrix().getMaxScale();
  if (!(scale > 0)) return;
  bounds.scale(scale, scale);
  bounds.roundOut();
  if (bounds.isEmpty()) return;
  auto scene = Layer3DScene::Make(params.recordingContext != nullptr, params.context, bounds, scale,
                                  params.dstColorSpace);
  if (scene == nullptr) return;
  scene->collectLayers(this, matrix, alpha, drawLayerFn);
  scene->finishAndDraw(params, canvas);
}

}  // namespace vexa
