#include "frontend/desktop/src/editor_wrapper/editor_wrapper.h"

#include <chrono>
#include <vector>

#include "absl/log/log.h"
#include "bridge/src/init.h"
#include "dataproc/src/data_proc.h"
#include "foundation/src/thread_pool.h"
#include "frontend/desktop/src/render_process/perf_hooks.h"
#include "interaction/src/cef_event_publisher.h"
#include "interaction/src/shell.h"
#include "interaction/src/timer.h"
#include "logging/src/editor_log_sink.h"
#include "logging/src/logger.h"
#include "logic/src/logic.h"
#include "ui/src/cache/image_cache.h"
#include "ui/src/frame/frame_task_queue.h"
#include "ui/src/ui.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/opengl/gl_device.h"

namespace tovra {
namespace {

constexpr size_t kMaxSpansPerThread = 32;

int64_t steadyNs() {
  return static_cast<int64_t>(steadyNowNs());
}

// The frame's timing spans, kept per thread while tracing is on.
std::vector<PerfEventRecord>& spans() {
  thread_local std::vector<PerfEventRecord> list;
  return list;
}

class Span {
 public:
  explicit Span(const char* name) : name_(name), on_(perfHooks.enabled) {
    if (on_) {
      startUs_ = wallNowUs();
      startNs_ = steadyNs();
    }
  }
  ~Span() { end(); }
  void end() {
    if (!on_) return;
    on_ = false;
    if (spans().size() >= kMaxSpansPerThread) return;
    spans().push_back({name_, startUs_, static_cast<uint64_t>((steadyNs() - startNs_) / 1000)});
  }

 private:
  const char* name_;
  bool on_;
  uint64_t startUs_ = 0;
  int64_t startNs_ = 0;
};

// Timers run on the frame loop: each frame moves their clock to the steady clock.
void InitTimerScheduler() {
  auto scheduler = std::make_shared<interaction::TimerScheduler>();
  scheduler->advanceTo(steadyNs());
  interaction::TimerScheduler::setInstance(std::move(scheduler));
}

void drainMainThread() {
  foundation::DrainMainThreadTasks();
  if (auto scheduler = interaction::TimerScheduler::instance()) scheduler->advanceTo(steadyNs());
}

std::shared_ptr<interaction::EventCenter> eventBus() {
  auto shell = interaction::Shell::instance();
  return shell ? shell->eventCenter() : nullptr;
}

}  // namespace

EditorWrapper::EditorWrapper(int width, int height)
    : colorSpace_(vexa::ColorSpace::MakeSRGB()), width_(width), height_(height) {
  InitTimerScheduler();
  foundation::SetEnterRouting(true);
  dataProc_ = std::make_shared<dataproc::DataProc>();
  logic_ = std::make_shared<logic::Logic>(dataProc_);
  logic_->platform().set(interaction::detectPlatform(kUserAgent));

  auto& shell = interaction::Shell::instance();
  auto handler = std::make_shared<interaction::CefEventPublisher>("PlatformCefEventHandler");
  shell->initialize(handler);
  interaction::setPlatformCefEventHandler(handler);

  ui_ = std::make_shared<ui::UI>("canvas", shell, logic_, dataProc_, true, true);
  logger_ = std::make_shared<logging::Logger>();
  logger_->init();
  logging::AddEditorSink();
  bridge::init(dataProc_, logic_, ui_, logger_, shell->eventCenter());

  rootWindow_ = ui_->rootWindow();
  handoff_ = std::make_shared<DesktopRenderHandoff>();
  handoff_->window = rootWindow_;

  device_ = vexa::GLDevice::Make();
  if (device_)
    rootWindow_->setDevice(device_);
  else
    LOG(ERROR) << "EditorWrapper: failed to create VEXA GL device";

  createSharedSurface(width, height, colorSpace_);

  rootWindow_->beginDrawHook = [this] { return sharedTexture_ ? sharedTexture_->acquireSync() : true; };
  rootWindow_->endDrawHook = [this] {
    if (sharedTexture_) sharedTexture_->releaseSync();
  };
  rootWindow_->presentedHook = [this] {
    if (renderCallback_ && sharedTexture_) renderCallback_(sharedTexture_->sharedHandle());
  };
  rootWindow_->setDeviceResetHook(
      [this](std::shared_ptr<vexa::ColorSpace> colorSpace) { recreateDevice(std::move(colorSpace)); });
}

EditorWrapper::~EditorWrapper() {
  std::unique_lock<std::mutex> handoffLock;
  if (handoff_) {
    handoff_->stop = true;
    handoffLock = std::unique_lock(handoff_->mutex);
    handoff_->window.reset();
  }
  if (rootWindow_) {
    rootWindow_->beginDrawHook = nullptr;
    rootWindow_->endDrawHook = nullptr;
    rootWindow_->presentedHook = nullptr;
    rootWindow_->setDeviceResetHook(nullptr);
    releaseSurface();
    rootWindow_->setDevice(nullptr);
  }
  device_.reset();
  logging::RemoveEditorSink();
  if (handoffLock.owns_lock()) handoffLock.unlock();
  interaction::setPlatformCefEventHandler(nullptr);
  colorSpaceCallback_ = nullptr;
  colorSpace_.reset();
  renderCallback_ = nullptr;
  sharedTexture_.reset();
  handoff_.reset();
  rootWindow_.reset();
  ui_.reset();
  logic_.reset();
  dataProc_.reset();
}

bool EditorWrapper::createSharedSurface(int width, int height, std::shared_ptr<vexa::ColorSpace> colorSpace) {
  if (!device_) return false;
  vexa::Context* context = device_->lockContext();
  if (!context) return false;
  std::unique_ptr<SharedTextureProxy> texture =
      width < 2 || height < 2 ? SharedTextureProxy::create() : SharedTextureProxy::create(width, height);
  std::shared_ptr<vexa::Surface> surface =
      texture && texture->isValid() ? texture->makeSurface(context, colorSpace) : nullptr;
  if (surface) {
    rootWindow_->setSurface(std::move(surface));
    rootWindow_->setDevice(device_);
    sharedTexture_ = std::move(texture);
    colorSpace_ = std::move(colorSpace);
    width_ = width;
    height_ = height;
    rootWindow_->requestFullRedraw();
    device_->unlock();
    return true;
  }
  texture.reset();  // its GL texture goes while the context is current
  device_->unlock();
  LOG(ERROR) << "EditorWrapper: failed to create shared surface " << width << "x" << height;
  return false;
}

bool EditorWrapper::growSurface(int width, int height) {
  if (width_ < width || height_ < height)
    return createSharedSurface(std::max(width_, width), std::max(height_, height), colorSpace_);
  return false;
}

void EditorWrapper::releaseSurface() {
  if (!rootWindow_) return;
  const bool locked = device_ && device_->lockContext() != nullptr;
  rootWindow_->setSurface(nullptr);
  sharedTexture_.reset();
  if (locked) device_->unlock();
}

void EditorWrapper::recreateDevice(std::shared_ptr<vexa::ColorSpace> colorSpace) {
  releaseSurface();
  if (auto device = vexa::GLDevice::Make()) {
    device_ = std::move(device);
    rootWindow_->setDevice(device_);
  } else {
    LOG(ERROR) << "EditorWrapper: failed to recreate VEXA GL device, keeping the current one";
  }
  if (!createSharedSurface(width_, height_, colorSpace)) return;
  ui_->onDeviceRecreated();
  if (colorSpaceCallback_) {
    colorSpaceCallback_(vexa::ColorSpace::Equals(colorSpace_, vexa::ColorSpace::MakeDisplayP3()) ? "displayP3"
                                                                                                 : "sRGB");
  }
}

void EditorWrapper::render() const {
  Span frame("frame");
  {
    Span stage("frame_drain");
    drainMainThread();
  }
  std::shared_ptr<interaction::EventCenter> bus = eventBus();
  {
    Span stage("frame_flush_input");
    auto shell = interaction::Shell::instance();
    if (auto handler = shell ? shell->platformHandler() : nullptr) handler->flushHeldMove();
  }
  {
    Span stage("frame_build_paint");
    if (bus) {
      auto event = std::make_shared<interaction::PreBuildAndPaintEvent>();
      event->timeStamp = static_cast<uint64_t>(steadyNs());
      bus->publish(event);
    }
  }
  {
    Span stage("frame_draw");
    if (foundation::IsMultiThreaded()) {
      RequestDesktopDraw(handoff_, bus);
    } else {
      drainChannels().ui([window = rootWindow_, bus] { DesktopSingleThreadedDraw(window, bus); });
    }
  }
  {
    Span stage("frame_collab");
    bridge::collabTick();
  }
  if (!foundation::IsMultiThreaded() && bus) {
    Span stage("frame_post_paint");
    auto event = std::make_shared<interaction::PostPaintEvent>();
    event->timeStamp = static_cast<uint64_t>(steadyNs());
    bus->publish(event);
  }
  frame.end();
  auto& list = spans();
  if (!list.empty() && perfHooks.onEvents) perfHooks.onEvents(list.data(), list.size(), perfHooks.user);
  list.clear();
}

void EditorWrapper::tickHidden() const {
  drainMainThread();
  const bool purge = purgeOnHide_.exchange(false);
  std::shared_ptr<ui::RootWindow> window = purge ? rootWindow_ : nullptr;
  drainChannels().ui([purge, window] {
    if (auto bus = eventBus()) {
      auto event = std::make_shared<interaction::PreBuildAndPaintEvent>();
      event->timeStamp = static_cast<uint64_t>(steadyNs());
      bus->publish(event);
    }
    if (purge) {
      if (window) window->purgeUnusedResources(0, true);
      if (auto cache = ui::ImageCache::instance()) cache->clear();
    }
    if (foundation::IsMultiThreaded()) drainChannels().draw([] { FrameTaskQueue::instance().drain(); });
  });
  bridge::collabTick();
}

}  // namespace tovra
