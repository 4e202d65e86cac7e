#include "tovra_osr_renderer_d3d11.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>

#include "perf/perf_trace.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_surface.h"

namespace tovra {
namespace {

constexpr int32_t kMaxOpenRetries = 2;  // retries are armed while openRetries is at most this

}  // namespace

TovraOsrRendererD3D11::TovraOsrRendererD3D11(HWND window, int width, int height, bool transparent)
    : OsrRendererD3D11(window, width, height, transparent),
      buildNumber_(systemBuildNumber()),
      sampler_(createCanvasContentSampler()) {}

TovraOsrRendererD3D11::~TovraOsrRendererD3D11() {
  TovraOsrRendererD3D11::stop();
  sampler_.reset();
}

bool TovraOsrRendererD3D11::start() {
  if (!initialize()) return false;
  pacer_.start({[this] { render(); }, [this] { return sampler_ && sampler_->hasReadbacksInFlight(); },
                [this] { drainSampler(sampler_.get(), device()); }});
  LOG(INFO) << "TovraOsrRendererD3D11 initialized successfully";
  return true;
}

void TovraOsrRendererD3D11::stop() {
  if (!pacer_.stop()) {
    LOG(ERROR) << "TovraOsrRendererD3D11: stop from the present thread";
    return;
  }
  uninitialize();
}

bool TovraOsrRendererD3D11::initialize() {
  if (!OsrRendererD3D11::initialize()) return false;
  platform::GlesDevice::Scope scope(*device());
  auto pipeline = std::make_unique<CanvasPipeline>(CanvasPipeline::Coverage::kPremultiplied);
  std::string error;
  if (!scope.ok() || !pipeline->create(&error)) {
    if (error.rfind("rounded", 0) == 0) LOG(ERROR) << "Rounded rect PS compile failed: " << error;
    LOG(ERROR) << (error.rfind("band", 0) == 0
                       ? "TovraOsrRendererD3D11: Failed to create solid color resources"
                       : "TovraOsrRendererD3D11: Failed to create rounded rect shader");
    pipeline->release();
    uninitialize();
    return false;
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  pipeline->setBand(fillFraction_, bandColor(colorMode_, buildNumber_));
  pipeline_ = std::move(pipeline);
  rectDirty_ = true;
  if (!openPending_ && lastOpenedHandle_ && lastOpenedPid_) {
    pendingHandle_ = lastOpenedHandle_;
    pendingPid_ = lastOpenedPid_;
    pendingGeneration_ = generation_;
    openRetries_ = 0;
    openPending_ = true;
  }
  return true;
}

void TovraOsrRendererD3D11::uninitialize() {
  if (platform::GlesDevice* gles = device()) {
    platform::GlesDevice::Scope scope(*gles);
    if (sampler_) sampler_->reset();
    canvas_.reset();
    if (pipeline_) pipeline_->release();
  }
  sampleNeeded_ = false;
  canvas_.reset();
  pipeline_.reset();
  currentHandle_ = 0;
  currentPid_ = 0;
  OsrRendererD3D11::uninitialize();
}

void TovraOsrRendererD3D11::updateBounds(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  OsrRendererD3D11::updateBounds(x, y, width, height);
  requestRender();
}

void TovraOsrRendererD3D11::requestRender() {
  pacer_.wake();
}

void TovraOsrRendererD3D11::setDeviceScaleFactor(float scale) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (scale == deviceScaleFactor_) return;
    deviceScaleFactor_ = scale;
    rectDirty_ = true;
  }
  requestRender();
}

void TovraOsrRendererD3D11::setContentScale(float scale) {
  const float ratio = scale > 0.0f ? scale : 1.0f;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (ratio == contentScale_) return;
    contentScale_ = ratio;
    rectDirty_ = true;
  }
  requestRender();
}

void TovraOsrRendererD3D11::setCanvasRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  bool cleared = false;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (width > 0 && height > 0) {
      rectX_ = x, rectY_ = y, rectWidth_ = width, rectHeight_ = height;
    } else {
      rectX_ = rectY_ = rectWidth_ = rectHeight_ = 0;
      ++generation_;
      pendingHandle_ = 0;
      pendingPid_ = 0;
      pendingGeneration_ = generation_;
      lastOpenedHandle_ = 0;
      lastOpenedPid_ = 0;
      openRetries_ = 0;
      openPending_ = false;
      cleared = true;
    }
    rectDirty_ = true;
  }
  if (cleared) releasePending_ = true;
  requestRender();
}

void TovraOsrRendererD3D11::onCanvasFrame(uint64_t handle, uint32_t rendererPid) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    ++generation_;
    pendingHandle_ = handle;
    pendingPid_ = rendererPid;
    pendingGeneration_ = generation_;
    openRetries_ = 0;
    openPending_ = true;
  }
  requestRender();
}

void TovraOsrRendererD3D11::setBackgroundFillFraction(float fraction) {
  const float clamped = std::clamp(fraction, 0.0f, 1.0f);
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (clamped != fillFraction_) {
      fillFraction_ = clamped;
      fillDirty_ = true;
    }
  }
  requestRender();
}

void TovraOsrRendererD3D11::setColorMode(int32_t mode) {
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (mode == colorMode_) return;
    colorMode_ = mode;
    fillDirty_ = true;
  }
  requestRender();
}

void TovraOsrRendererD3D11::dropCanvasTexture() {
  canvas_.reset();
  currentHandle_ = 0;
  currentPid_ = 0;
}

bool TovraOsrRendererD3D11::openCanvasTexture(uint64_t handle, uint32_t pid, uint64_t generation) {
  if (!handle || !pid || !device()) return false;
  std::string error;
  auto texture = SharedTextureProxyANGLE::open(handle, pid, &error);
  if (!texture) {
    LOG(ERROR) << "TovraOsrRendererD3D11: OpenSharedResource1 failed: " << error;
    return false;
  }
  std::lock_guard<std::mutex> lock(stateMutex_);
  if (generation != generation_ || rectWidth_ <= 0 || rectHeight_ <= 0) return false;
  canvas_ = std::move(texture);
  currentHandle_ = lastOpenedHandle_ = handle;
  currentPid_ = lastOpenedPid_ = pid;
  openRetries_ = 0;
  LOG(INFO) << "TovraOsrRendererD3D11: Canvas texture opened successfully";
  return true;
}

void TovraOsrRendererD3D11::render() {
  const int resized = applyPendingResize();
  if (resized == kResizeFailed || !device() || !swapChain() || !pipeline_) return;
  if (resized == kResizeApplied) {
    std::lock_guard<std::mutex> lock(stateMutex_);
    rectDirty_ = true;
  }
  HRESULT result = S_OK;
  {
    platform::GlesDevice::Scope scope(*device());
    if (!scope.ok()) return;
    if (releasePending_.exchange(false)) {
      dropCanvasTexture();
      std::lock_guard<std::mutex> lock(stateMutex_);
      lastOpenedHandle_ = 0;
      lastOpenedPid_ = 0;
    }
    if (openPending_) {
      uint64_t handle = 0, generation = 0;
      uint32_t pid = 0;
      {
        std::lock_guard<std::mutex> lock(stateMutex_);
        handle = pendingHandle_;
        pid = pendingPid_;
        generation = pendingGeneration_;
        openPending_ = false;
      }
      if (handle == currentHandle_ && pid == currentPid_) {
        sampleNeeded_ = sampler_ != nullptr;
      } else if (openCanvasTexture(handle, pid, generation)) {
        sampleNeeded_ = sampler_ != nullptr;
      } else {
        {
          std::lock_guard<std::mutex> lock(stateMutex_);
          if (!openPending_ && generation == generation_ && rectWidth_ > 0 && rectHeight_ > 0 &&
              openRetries_ <= kMaxOpenRetries) {
            ++openRetries_;
            openPending_ = true;
            pacer_.wakeLocked();
          }
        }
      }
    }
    int width = 0, height = 0;
    getSize(width, height);
    if (canvas_ && resized == kResizeApplied)
      pipeline_->setCanvasQuad(width, height, canvas_->width(), canvas_->height());
    glBindFramebuffer(GL_FRAMEBUFFER, swapChain()->backFramebuffer());
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, transparent_ ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    {
      std::unique_lock<std::mutex> lock(stateMutex_);
      const bool dirty = fillDirty_;
      fillDirty_ = false;
      const float fraction = fillFraction_;
      const BandColor color = bandColor(colorMode_, buildNumber_);
      lock.unlock();
      if (dirty) pipeline_->setBand(fraction, color);
    }
    pipeline_->drawBand(width, height);
    if (!drawCanvas(width, height)) {
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      return;
    }
    bindPipelineState();
    drawPaintedFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  result = swapChain()->present();
  if (result == S_OK) {
    const uint64_t count = ++presentCount_;
    recordPresentEvent(count, currentPid_);
    drainSampler(sampler_.get(), device());
    return;
  }
  LOG(ERROR) << "TovraOsrRendererD3D11: Present failed: 0x" << hexCode(static_cast<uint32_t>(result));
  if (isDeviceLost(result)) {
    int width = 0, height = 0;
    getSize(width, height);
    uninitialize();
    if (initialize())
      requestRender();
    else
      requestResize(width, height);
  }
}

bool TovraOsrRendererD3D11::drawCanvas(int width, int height) {
  if (!canvas_) return true;
  RoundedRectCB clip;
  bool dirty = false;
  CanvasContentSampler::Rect sampled{};
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    if (rectWidth_ < 1 || rectHeight_ < 1) return true;
    dirty = rectDirty_;
    rectDirty_ = false;
    const float scale = deviceScaleFactor_ * contentScale_;
    sampled = {static_cast<int32_t>(std::lroundf(rectX_ * scale)),
               static_cast<int32_t>(std::lroundf(rectY_ * scale)),
               static_cast<int32_t>(std::lroundf((rectX_ + rectWidth_) * scale)),
               static_cast<int32_t>(std::lroundf((rectY_ + rectHeight_) * scale))};
    clip = makeRoundedRectCB(static_cast<float>(rectX_), static_cast<float>(rectY_),
                             static_cast<float>(rectWidth_), static_cast<float>(rectHeight_), cornerRadius_,
                             deviceScaleFactor_ * contentScale_);
  }
  if (dirty) pipeline_->setClip(clip);
  // The renderer may be in the middle of a frame: never wait, skip this one and ask again.
  if (!canvas_->acquireSync(std::chrono::milliseconds(0))) {
    requestRender();
    return false;
  }
  pipeline_->setCanvasQuad(width, height, canvas_->width(), canvas_->height());
  pipeline_->drawCanvas(canvas_->glTexture(), true, width, height);
  if (sampleNeeded_ && sampler_) {
    sampleNeeded_ = false;
    sampler_->capture(canvas_->glTexture(), canvas_->width(), canvas_->height(), sampled, currentPid_);
  }
  canvas_->releaseSync();
  return true;
}

}  // namespace tovra
