#include "windowed_canvas_presenter_d3d11.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "cef_view/osr/win/osr_renderer_d3d11.h"
#include "perf/perf_trace.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_surface.h"

namespace tovra {
namespace {

constexpr int64_t kResizeMergeNs = 49'999'999;
constexpr int32_t kMaxOpenRetries = 2;
constexpr HRESULT kAccessLost = static_cast<HRESULT>(0x887A0026);

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

WindowedCanvasPresenterD3D11::WindowedCanvasPresenterD3D11(HWND window, int width, int height)
    : window_(window),
      width_(width),
      height_(height),
      buildNumber_(systemBuildNumber()),
      sampler_(createCanvasContentSampler()) {}

WindowedCanvasPresenterD3D11::~WindowedCanvasPresenterD3D11() {
  pacer_.stop();
  releaseGpuResources();
  sampler_.reset();
}

bool WindowedCanvasPresenterD3D11::initialize() {
  if (!initGpuResources()) {
    LOG(ERROR) << "WindowedCanvasPresenterD3D11: initGpuResources FAILED";
    return false;
  }
  pacer_.start({[this] { frame(); }, [this] { return sampler_ && sampler_->hasReadbacksInFlight(); },
                [this] { drainSampler(sampler_.get(), device_); }});
  LOG(INFO) << "WindowedCanvasPresenterD3D11 initialized successfully";
  return true;
}

void WindowedCanvasPresenterD3D11::shutdown() {
  pacer_.stop();
  releaseGpuResources();
}

bool WindowedCanvasPresenterD3D11::initGpuResources() {
  device_ = platform::GlesDevice::instance();
  if (device_)
    swapChain_ =
        platform::WindowSurface::create(window_, width_, height_, platform::SurfaceAlpha::kPremultiplied);
  if (!device_ || !swapChain_) {
    LOG(ERROR) << "WindowedCanvasPresenterD3D11: createDeviceAndSwapchain FAILED";
    return false;
  }
  bool created = false;
  {
    platform::GlesDevice::Scope scope(*device_);
    auto pipeline = std::make_unique<CanvasPipeline>(CanvasPipeline::Coverage::kAlphaOnly);
    std::string error;
    if (scope.ok() && pipeline->create(&error)) {
      pipeline_ = std::move(pipeline);
      created = true;
    } else {
      if (error.rfind("rounded", 0) == 0)
        LOG(ERROR) << "WindowedCanvasPresenterD3D11: rounded-rect PS compile failed: " << error;
      else if (!error.empty())
        LOG(ERROR) << "WindowedCanvasPresenterD3D11: PS compile failed: " << error;
      LOG(ERROR) << "WindowedCanvasPresenterD3D11: createShaders FAILED";
      pipeline->release();
    }
  }
  if (!created) {
    releaseGpuResources();
    return false;
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  rectDirty_ = true;
  clipDirty_ = true;
  if (!openPending_ && lastOpenedHandle_ && lastOpenedPid_) {
    pendingHandle_ = lastOpenedHandle_;
    pendingPid_ = lastOpenedPid_;
    pendingGeneration_ = lastGeneration_;
    openRetries_ = 0;
    openPending_ = true;
  }
  return true;
}

void WindowedCanvasPresenterD3D11::releaseGpuResources() {
  if (device_) {
    platform::GlesDevice::Scope scope(*device_);
    if (sampler_) sampler_->reset();
    canvas_.reset();
    if (pipeline_) pipeline_->release();
  }
  sampleNeeded_ = false;
  canvas_.reset();
  currentHandle_ = 0;
  currentPid_ = 0;
  pipeline_.reset();
  swapChain_.reset();
  device_ = nullptr;
}

bool WindowedCanvasPresenterD3D11::recoverDevice() {
  releaseGpuResources();
  if (!initGpuResources()) {
    LOG(ERROR) << "WindowedCanvasPresenterD3D11: device-lost recovery failed";
    return false;
  }
  return true;
}

void WindowedCanvasPresenterD3D11::resize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> lock(stateMutex_);
  const int64_t now = steadyNs();
  pendingWidth_ = width;
  pendingHeight_ = height;
  if (resizePending_ && now - resizeRequestTime_ <= kResizeMergeNs) return;
  resizePending_ = true;
  resizeRequestTime_ = now;
  pacer_.wakeLocked();
}

int WindowedCanvasPresenterD3D11::applyPendingResize() {
  int32_t width = 0, height = 0;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (!resizePending_) return kResizeNone;
    width = pendingWidth_;
    height = pendingHeight_;
    resizePending_ = false;
  }
  if (width == width_ && height == height_ && device_ && swapChain_ && pipeline_) return kResizeNone;
  const int32_t oldWidth = width_, oldHeight = height_;
  bool resized = false;
  if (swapChain_ && device_) {
    platform::GlesDevice::Scope scope(*device_);
    const HRESULT result = scope.ok() ? swapChain_->resize(width, height) : E_FAIL;
    if (result == S_OK) {
      width_ = width;
      height_ = height;
      resized = true;
    } else {
      LOG(ERROR) << "WindowedCanvasPresenterD3D11: ResizeBuffers FAILED hr=0x"
                 << hexCode(static_cast<uint32_t>(result));
    }
  }
  if (!resized) {
    width_ = width;
    height_ = height;
    resized = recoverDevice();
  }
  if (resized) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    clipDirty_ = true;
    resizes_++;
    return kResizeApplied;
  }
  width_ = oldWidth;
  height_ = oldHeight;
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (!resizePending_) {
    pendingWidth_ = width;
    pendingHeight_ = height;
    resizePending_ = true;
  }
  return kResizeFailed;
}

void WindowedCanvasPresenterD3D11::setCanvasRect(const CanvasRect& rect) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (rect.width <= 0 || rect.height <= 0) {
    canvasRect_.x = canvasRect_.y = canvasRect_.width = canvasRect_.height = 0;
    rectDirty_ = true;
    pendingHandle_ = 0;
    pendingPid_ = 0;
    openPending_ = false;
    lastOpenedHandle_ = 0;
    lastOpenedPid_ = 0;
    openRetries_ = 0;
    releasePending_ = true;
  } else {
    canvasRect_ = rect;
    rectDirty_ = true;
  }
  pacer_.wakeLocked();
}

void WindowedCanvasPresenterD3D11::setColorMode(int mode) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  colorMode_ = mode;
  pacer_.wakeLocked();
}

void WindowedCanvasPresenterD3D11::setBackgroundFillFraction(float fraction) {
  const float clamped = std::clamp(fraction, 0.0f, 1.0f);
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (clamped != fillFraction_) {
    fillFraction_ = clamped;
    clipDirty_ = true;
  }
  pacer_.wakeLocked();
}

void WindowedCanvasPresenterD3D11::setDeviceScaleFactor(float scale) {
  const float value = scale > 0.0f ? scale : 1.0f;
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (value == deviceScaleFactor_) return;
  deviceScaleFactor_ = value;
  rectDirty_ = true;
  pacer_.wakeLocked();
}

void WindowedCanvasPresenterD3D11::setCanvasScaleRatio(float ratio) {
  const float value = ratio > 0.0f ? ratio : 1.0f;
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (value == canvasScaleRatio_) return;
  canvasScaleRatio_ = value;
  rectDirty_ = true;
  pacer_.wakeLocked();
}

void WindowedCanvasPresenterD3D11::onCanvasFrame(const CanvasFrameInfo& info) {
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (static_cast<uint32_t>(info.pid) != lastPid_) {
    lastPid_ = static_cast<uint32_t>(info.pid);
    lastGeneration_ = 0;
  } else if (info.generation < lastGeneration_) {
    return;  // stale: an older surface of the same renderer
  }
  pendingHandle_ = info.handle;
  pendingPid_ = static_cast<uint32_t>(info.pid);
  pendingGeneration_ = info.generation;
  openPending_ = true;
  openRetries_ = 0;
  pacer_.wakeLocked();
}

void WindowedCanvasPresenterD3D11::dropCanvasTexture() {
  canvas_.reset();
  currentHandle_ = 0;
  currentPid_ = 0;
}

bool WindowedCanvasPresenterD3D11::openCanvasTexture(uint64_t handle, uint32_t pid) {
  dropCanvasTexture();
  if (!handle || !pid) {
    currentHandle_ = handle;
    currentPid_ = pid;
    return true;
  }
  if (!device_) return false;
  std::string error;
  canvas_ = SharedTextureProxyANGLE::open(handle, pid, &error);
  if (!canvas_) {
    LOG(ERROR) << "WindowedCanvasPresenterD3D11: OpenSharedResource1 failed: " << error;
    return false;
  }
  pipeline_->setCanvasQuad(width_, height_, canvas_->width(), canvas_->height());
  currentHandle_ = handle;
  currentPid_ = pid;
  opens_++;
  std::lock_guard<std::mutex> lock(stateMutex_);
  lastOpenedHandle_ = handle;
  lastOpenedPid_ = pid;
  openRetries_ = 0;
  return true;
}

void WindowedCanvasPresenterD3D11::frame() {
  const int resized = applyPendingResize();
  if (resized == kResizeFailed || !device_ || !swapChain_ || !pipeline_) return;
  {
    platform::GlesDevice::Scope scope(*device_);
    if (!scope.ok()) return;
    if (resized == kResizeApplied) {
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        rectDirty_ = true;
      }
      if (canvas_) pipeline_->setCanvasQuad(width_, height_, canvas_->width(), canvas_->height());
    }
    if (releasePending_.exchange(false)) {
      dropCanvasTexture();
      std::lock_guard<std::mutex> lock(stateMutex_);
      lastOpenedHandle_ = 0;
      lastOpenedPid_ = 0;
    }
    if (openPending_) {
      uint64_t handle = 0, generation = 0, previous = 0;
      uint32_t pid = 0;
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        previous = lastGeneration_;
        handle = pendingHandle_;
        pid = pendingPid_;
        generation = pendingGeneration_;
        lastGeneration_ = generation;
        openPending_ = false;
      }
      const bool same = handle == currentHandle_ && pid == currentPid_ && previous == generation;
      if (same || openCanvasTexture(handle, pid)) {
        sampleNeeded_ = canvas_ != nullptr && sampler_ != nullptr;
      } else {
        std::lock_guard<std::mutex> lock(stateMutex_);
        if (!openPending_ && canvasRect_.width > 0 && canvasRect_.height > 0 &&
            openRetries_ <= kMaxOpenRetries) {
          ++openRetries_;
          pendingHandle_ = handle;
          pendingPid_ = pid;
          pendingGeneration_ = lastGeneration_;
          openPending_ = true;
          pacer_.wakeLocked();
        }
      }
    }
    float fraction = 1.0f;
    bool clipDirty = false;
    int colorMode = 0;
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      clipDirty = clipDirty_;
      clipDirty_ = false;
      fraction = fillFraction_;
      colorMode = colorMode_;
    }
    (void)clipDirty;  // the clip is applied on every frame: it is a scissored clear here
    const BandColor color = bandColor(colorMode, buildNumber_);
    glBindFramebuffer(GL_FRAMEBUFFER, swapChain_->backFramebuffer());
    glViewport(0, 0, width_, height_);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(color.grey * color.alpha, color.grey * color.alpha, color.grey * color.alpha, color.alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    drawCanvas();
    // The composition clip: only the top fraction of the surface is shown.
    const int visibleRows = static_cast<int>(std::lround(fraction * static_cast<float>(height_)));
    if (visibleRows < height_) {
      glEnable(GL_SCISSOR_TEST);
      glScissor(0, 0, width_, height_ - visibleRows);
      glClearColor(0, 0, 0, 0);
      glClear(GL_COLOR_BUFFER_BIT);
      glDisable(GL_SCISSOR_TEST);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    framesDrawn_++;
  }
  const HRESULT result = swapChain_->present();
  if (result == S_OK) {
    if (PerfTrace::instance().isRecording()) recordPresentEvent(++presentCount_, currentPid_);
    drainSampler(sampler_.get(), device_);
    return;
  }
  LOG(ERROR) << "WindowedCanvasPresenterD3D11: Present failed: 0x" << hexCode(static_cast<uint32_t>(result));
  if (cefview::OsrRendererD3D11::isDeviceLost(result) || result == kAccessLost) {
    if (recoverDevice()) {
      pacer_.wake();
    } else {
      std::lock_guard<std::mutex> lock(stateMutex_);
      if (!resizePending_) {
        pendingWidth_ = width_;
        pendingHeight_ = height_;
        resizePending_ = true;
      }
    }
  }
}

void WindowedCanvasPresenterD3D11::drawCanvas() {
  if (!canvas_) return;
  if (!canvas_->acquireSync(std::chrono::milliseconds(SharedTextureProxyANGLE::kWriterTimeoutMs))) return;
  CanvasRect rect;
  float scale = 1.0f;
  bool dirty = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    rect = canvasRect_;
    scale = deviceScaleFactor_ * canvasScaleRatio_;
    dirty = rectDirty_;
    rectDirty_ = false;
  }
  const bool empty = rect.width < 1 || rect.height < 1;
  if (!empty && dirty) {
    pipeline_->setClip(makeRoundedRectCB(static_cast<float>(rect.x), static_cast<float>(rect.y),
                                         static_cast<float>(rect.width), static_cast<float>(rect.height),
                                         rect.cornerRadius, scale));
    pipeline_->setCanvasQuad(width_, height_, canvas_->width(), canvas_->height());
  }
  pipeline_->drawCanvas(canvas_->glTexture(), !empty, width_, height_);
  if (!empty && sampleNeeded_ && sampler_) {
    sampleNeeded_ = false;
    sampler_->capture(canvas_->glTexture(), canvas_->width(), canvas_->height(),
                      {static_cast<int32_t>(std::lroundf(rect.x * scale)),
                       static_cast<int32_t>(std::lroundf(rect.y * scale)),
                       static_cast<int32_t>(std::lroundf((rect.x + rect.width) * scale)),
                       static_cast<int32_t>(std::lroundf((rect.y + rect.height) * scale))},
                      currentPid_);
  }
  canvas_->releaseSync();
}

}  // namespace tovra
