#include "frontend/desktop/src/render_process/canvas/editor_canvas.h"

#include <unistd.h>

#include <chrono>

#include "absl/log/log.h"
#include "frontend/desktop/src/editor_wrapper/desktop_render_drain.h"
#include "frontend/desktop/src/editor_wrapper/editor_wrapper.h"
#include "frontend/desktop/src/editor_wrapper/shared_texture_registry.h"
#include "frontend/desktop/src/perf/perf_trace.h"
#include "frontend/desktop/src/render_process/perf_hooks.h"
#include "platform/cef/src/cef_process_message.h"
#include "platform/cef/src/cef_task.h"
#include "ui/src/frame/frame_task_queue.h"

namespace tovra {

const char* const kHideWebCanvasScript = R"JS((function () {
  function apply() {
    var canvas = document.getElementById('velquin_canvas');
    if (!canvas) return false;
    canvas.style.opacity = '0';
    for (var node = canvas.parentElement; node && node !== document.body; node = node.parentElement) {
      node.style.backgroundColor = 'transparent';
      node.style.backgroundImage = 'none';
    }
    return true;
  }
  if (apply()) return;
  var ext = window.cefExtension;
  if (ext && ext.canvasObserver) {
    ext.canvasObserver.disconnect();
    ext.canvasObserver = null;
  }
  function start() {
    var observer = new MutationObserver(function () {
      if (apply()) {
        observer.disconnect();
        if (window.cefExtension && window.cefExtension.canvasObserver === observer)
          window.cefExtension.canvasObserver = null;
      }
    });
    observer.observe(document.body, { childList: true, subtree: true });
    if (window.cefExtension) window.cefExtension.canvasObserver = observer;
    setTimeout(function () {
      observer.disconnect();
      if (window.cefExtension && window.cefExtension.canvasObserver === observer)
        window.cefExtension.canvasObserver = null;
    }, 30000);
  }
  if (document.body) start();
  else document.addEventListener('DOMContentLoaded', start, { once: true });
})();)JS";

namespace {

constexpr uint32_t kStallLogEvery = 300;

}  // namespace

EditorCanvas& EditorCanvas::instance() {
  static EditorCanvas* canvas = new EditorCanvas();
  return *canvas;
}

EditorCanvas::EditorCanvas() : runLoop_(std::make_unique<RunLoopThread>([this] { runloopCallback(); })) {}

void EditorCanvas::setInitialSize(int width, int height) {
  width_ = width;
  height_ = height;
}

void EditorCanvas::onContextCreated(CefRefPtr<CefBrowser> browser) {
  browser_ = browser;
  if (wrapper_) FrameTaskQueue::instance().invalidate();
  auto next = std::make_unique<EditorWrapper>(width_, height_);
  wrapper_ = std::move(next);
  if (wrapper_->isReady()) {
    surfaceGeneration_.fetch_add(1);
    wrapper_->setRenderCallback([this](uint64_t handle) { sendRender(handle); });
    wrapper_->setColorSpaceCallback([this](const std::string& name) {
      surfaceGeneration_.fetch_add(1);
      sendColorSpace(name);
    });
    runLoop_->start();
  } else {
    LOG(ERROR) << "Failed to create VEXA device or shared surface";
    wrapper_.reset();
  }
}

void EditorCanvas::onContextReleased() {
  runLoop_->stop();
  renderPending_.store(false);
  FrameTaskQueue::instance().invalidate();
  wrapper_.reset();
  browser_ = nullptr;
}

void EditorCanvas::onSurfaceSizeChanged(int width, int height) {
  width_ = width;
  height_ = height;
  if (wrapper_ && wrapper_->growSurface(width, height)) surfaceGeneration_.fetch_add(1);
}

void EditorCanvas::onScreenSizeChanged(int width, int height) {
  if (!wrapper_ || !wrapper_->growSurface(width, height)) return;
  surfaceGeneration_.fetch_add(1);
  width_ = std::max(width_, width);
  height_ = std::max(height_, height);
}

void EditorCanvas::hideWebCanvas() {
  if (!browser_) return;
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  if (!frame) return;
  frame->ExecuteJavaScript(kHideWebCanvasScript, frame->GetURL(), 0);
}

void EditorCanvas::onVisibilityChanged(bool hidden) {
  if (!runLoop_) return;
  hidden_ = hidden;
  LOG(INFO) << "EditorCanvas::onVisibilityChanged hidden=" << hidden;
  if (perfHooks.enabled && perfHooks.onEvent)
    perfHooks.onEvent("visibility", hidden ? "{\"hidden\":1}" : "{\"hidden\":0}", wallNowUs(),
                      perfHooks.user);
  runLoop_->setFrameRate(hidden ? 1 : 60);
  if (wrapper_) wrapper_->setPurgeOnHide(hidden);
}

void EditorCanvas::runloopCallback() {
  if (renderPending_.exchange(true)) {
    const uint32_t before = blockedCount_.fetch_add(1);
    if (before % kStallLogEvery == 0) {
      LOG(WARNING) << "EditorCanvas::runloopCallback render stalled, _renderPending stuck, blocked_count="
                   << before + 1;
    }
    return;
  }
  blockedCount_.store(0);
  if (!CefPostTask(TID_RENDERER, [] { EditorCanvas::instance().runFrame(); })) renderPending_.store(false);
}

void EditorCanvas::runFrame() {
  struct Clear {
    std::atomic<bool>& flag;
    ~Clear() { flag.store(false); }
  } clear{renderPending_};
  if (!wrapper_ || !browser_) return;
  if (hidden_)
    wrapper_->tickHidden();
  else
    wrapper_->render();
}

void EditorCanvas::sendRender(uint64_t handle) {
  perfNoteCanvasFrame();
  if (!browser_) return;
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  if (!frame) return;
  if (auto record = SharedTextureRegistry::instance().lookup(handle))
    record->setOwnerBrowserId(browser_->GetIdentifier());
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("Velquin_Render");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetDouble(0, static_cast<double>(handle));
  args->SetInt(1, static_cast<int>(getpid()));
  args->SetDouble(2, static_cast<double>(surfaceGeneration_.load()));
  frame->SendProcessMessage(PID_BROWSER, message);
}

void EditorCanvas::sendColorSpace(const std::string& name) {
  if (!browser_) return;
  CefRefPtr<CefFrame> frame = browser_->GetMainFrame();
  if (!frame) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("Velquin_SetColorSpace");
  message->GetArgumentList()->SetString(0, name);
  frame->SendProcessMessage(PID_BROWSER, message);
}

}  // namespace tovra
