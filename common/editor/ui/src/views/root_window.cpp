#include "ui/src/views/root_window.h"

#include <cmath>

#include "absl/log/log.h"
#include "entity/src/utils/node_id_convert.h"
#include "foundation/src/thread_pool.h"
#include "ui/src/frame/frame_task_queue.h"
#include "vexa/src/core/canvas.h"
#include "vexa/src/core/matrix.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/device.h"

namespace ui {
namespace {

constexpr int kZoomKeyPrecision = 1000;
constexpr int kTiledMode = 2;
constexpr int kMinTileCount = 1024;
constexpr int kLowZoomTaskSetting = 2048;
// The canvas colour of a page without a background of its own (#F5F5F5).
constexpr vexa::Color kDefaultCanvasColor = {245 / 255.0f, 245 / 255.0f, 245 / 255.0f, 1};

}  // namespace

RootWindow::RootWindow(int64_t id, std::shared_ptr<ViewportSource> viewport,
                       std::shared_ptr<PageHolder> pages, std::shared_ptr<PageKeyedMap> pageStates)
    : CanvasViewBase(id),
      viewport_(std::move(viewport)),
      pages_(std::move(pages)),
      pageStates_(std::move(pageStates)) {
  createDisplayLists();
}

RootWindow::~RootWindow() {
  setDisplayLists({});
}

std::function<void()>& RootWindow::renderCallback() {
  static auto* callback = new std::function<void()>();
  return *callback;
}

void RootWindow::createDisplayLists() {
  pageDisplayList_ = std::make_shared<vexa::DisplayList>();
  overlayDisplayList_ = std::make_shared<vexa::DisplayList>();
  pageDisplayList_->setRenderMode(kTiledMode);
  pageDisplayList_->setMinTileCount(kMinTileCount);
  pageDisplayList_->setSecondMode(2);
  pageDisplayList_->setZoomKeyPrecision(kZoomKeyPrecision);
  pageDisplayList_->setActive(true);
  pageDisplayList_->setZoomScale(0);
  overlayDisplayList_->setRenderMode(0);
  overlayDisplayList_->setZoomKeyPrecision(kZoomKeyPrecision);
  overlayDisplayList_->setActive(true);
  setDisplayLists({pageDisplayList_, overlayDisplayList_});
}

std::shared_ptr<RootWindow> RootWindow::strongSelf() {
  std::shared_ptr<RootWindow> self = weak_from_this().lock();
  if (!self) throw std::bad_weak_ptr();
  return self;
}

void RootWindow::setDocumentView(const std::shared_ptr<RootWindowView>& view) {
  if (view == documentView_) return;
  if (documentView_) documentView_->setRootWindow({});
  documentView_ = view;
  if (view) view->setRootWindow(weak_from_this());
  std::shared_ptr<RootWindow> self = strongSelf();
  std::shared_ptr<void> drawing = view ? view->drawing() : nullptr;
  tovra::FrameTaskQueue::instance().post([self, drawing] { self->documentDrawing_ = drawing; });
}

void RootWindow::setInteractionView(const std::shared_ptr<RootWindowView>& view) {
  if (view == interactionView_) return;
  interactionView_ = view;
  std::shared_ptr<RootWindow> self = strongSelf();
  std::shared_ptr<void> drawing = view ? view->drawing() : nullptr;
  tovra::FrameTaskQueue::instance().post([self, drawing] { self->interactionDrawing_ = drawing; });
}

void RootWindow::setDevicePixelRatio(float ratio) {
  if (ratio == devicePixelRatio_) return;  // NaN on either side never compares equal
  devicePixelRatio_ = ratio;
  updateOverlayTransform();
  updatePageTransform();
}

bool RootWindow::deferToFrame(void (RootWindow::*operation)()) {
  if (!foundation::IsMultiThreaded() ||
      foundation::CurrentThreadChannel() == foundation::ThreadChannel::AuxQueue)
    return false;
  std::shared_ptr<RootWindow> self = strongSelf();
  tovra::FrameTaskQueue::instance().post([self, operation] { ((*self).*operation)(); });
  return true;
}

void RootWindow::updateOverlayTransform() {
  if (deferToFrame(&RootWindow::updateOverlayTransform)) return;
  if (!(devicePixelRatio_ > 0) || !viewport_) return;
  std::shared_ptr<const ViewportRecord> record = viewport_->record.load();
  if (!record) return;
  const float k = devicePixelRatio_;
  vexa::Matrix m = vexa::Matrix::MakeTrans(record->r[2], record->r[3]);
  m.postScale(k, k);
  overlayDisplayList_->setZoomScale(m.getScaleX());
  overlayDisplayList_->setContentOffset(std::round(m.getTranslateX()), std::round(m.getTranslateY()));
}

void RootWindow::updatePageTransform() {
  if (deferToFrame(&RootWindow::updatePageTransform)) return;
  if (!(devicePixelRatio_ > 0) || !viewport_ || !pages_ || !pageStates_) return;
  std::shared_ptr<const PageViewState> state = pageStates_->find(pages_->page());
  std::shared_ptr<const ViewportRecord> record = viewport_->record.load();
  if (!state || !record) return;
  const float* r = record->r;
  const float targetX = r[2] / 2 + (r[0] - r[4]) / 2;
  const float targetY = r[3] / 2 + (r[1] - r[5]) / 2;
  vexa::Matrix m;
  m.preScale(state->zoom, state->zoom, state->centerX, state->centerY);
  m.postTranslate(targetX - state->centerX, targetY - state->centerY);
  m.postScale(devicePixelRatio_, devicePixelRatio_);
  pageDisplayList_->setZoomScale(m.getScaleX());
  pageDisplayList_->setContentOffset(std::round(m.getTranslateX()), std::round(m.getTranslateY()));
  pageDisplayList_->setTaskSetting(m.getScaleX() <= 1 ? kLowZoomTaskSetting : 0);
}

vexa::Color RootWindow::canvasColor() const {
  const vexa::Color& background = pageDisplayList_->backgroundColor();
  return background.alpha > 0 ? background : kDefaultCanvasColor;
}

std::optional<std::string> RootWindow::onDraw(vexa::Surface* surface, bool) {
  // Page content is not drawn yet: every frame shows the canvas colour.
  surface->getCanvas()->clear(canvasColor());
  if (vexa::Context* context = surface->getContext()) context->flushAndSubmit();
  entity::NodeIdPtr page = pages_ ? pages_->page() : nullptr;
  return page ? entity::nodeIdToString(page) : std::string();
}

void RootWindow::purgeUnusedResources(int64_t notUsedMs, bool) {
  std::shared_ptr<vexa::Device> device = this->device();
  vexa::Context* context = device ? device->lockContext() : nullptr;
  if (!context) {
    LOG(INFO) << "RootWindow::purgeUnusedResources skipped: no device context";
    return;
  }
  context->purgeResourcesNotUsedSince(std::chrono::steady_clock::now() -
                                      std::chrono::milliseconds(notUsedMs));
  device->unlock();
}

}  // namespace ui
