#pragma once
// The canvas behind a windowed web view: CEF paints the web front end into its own child window,
// and this presenter owns the view window's surface, clears it to the theme colour, draws the
// renderer's canvas texture clipped to the page's rounded rectangle and presents on a present
// thread of its own. A title-bar view uses it for its background fill: only the top fillFraction
// of the surface is shown (the composition clip).

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "canvas_content_sampler.h"
#include "canvas_targets.h"
#include "platform/win/src/win_types.h"
#include "shared_texture_proxy_angle.h"

namespace platform {
class GlesDevice;
class WindowSurface;
}  // namespace platform

namespace tovra {

class WindowedCanvasPresenterD3D11 {
 public:
  WindowedCanvasPresenterD3D11(HWND window, int width, int height);
  virtual ~WindowedCanvasPresenterD3D11();
  WindowedCanvasPresenterD3D11(const WindowedCanvasPresenterD3D11&) = delete;
  WindowedCanvasPresenterD3D11& operator=(const WindowedCanvasPresenterD3D11&) = delete;

  virtual bool initialize();
  // Quick successions (within 50 ms) merge into one resize with the last size.
  virtual void resize(int width, int height);
  virtual void setCanvasRect(const CanvasRect& rect);
  virtual void reservedOperation() {}
  virtual void setColorMode(int mode);
  virtual void setBackgroundFillFraction(float fraction);
  virtual void setDeviceScaleFactor(float scale);
  virtual void setCanvasScaleRatio(float ratio);
  virtual void onCanvasFrame(const CanvasFrameInfo& info);
  virtual void shutdown();

  uint64_t presentCount() const { return presentCount_.load(); }
  uint64_t framesDrawn() const { return framesDrawn_.load(); }
  uint64_t opens() const { return opens_.load(); }      // canvas textures opened so far
  uint64_t resizes() const { return resizes_.load(); }  // swap-chain resizes applied
  uint64_t currentHandle() const { return currentHandle_; }

 private:
  static constexpr int kResizeNone = 0, kResizeApplied = 1, kResizeFailed = 2;

  bool initGpuResources();
  void releaseGpuResources();
  bool recoverDevice();
  void frame();
  int applyPendingResize();
  bool openCanvasTexture(uint64_t handle, uint32_t pid);
  void dropCanvasTexture();
  void drawCanvas();

  const HWND window_;
  int32_t width_ = 0, height_ = 0;  // present thread (and before it starts)
  const uint32_t buildNumber_;
  platform::GlesDevice* device_ = nullptr;
  std::shared_ptr<platform::WindowSurface> swapChain_;
  std::unique_ptr<CanvasPipeline> pipeline_;
  std::unique_ptr<SharedTextureProxyANGLE> canvas_;
  uint64_t currentHandle_ = 0;
  uint32_t currentPid_ = 0;
  std::unique_ptr<CanvasContentSampler> sampler_;
  bool sampleNeeded_ = false;
  std::atomic<bool> openPending_{false};
  std::atomic<bool> releasePending_{false};
  std::atomic<uint64_t> presentCount_{0};
  std::atomic<uint64_t> framesDrawn_{0};
  std::atomic<uint64_t> opens_{0};
  std::atomic<uint64_t> resizes_{0};

  PresentPacer pacer_;
  std::mutex& stateMutex_ = pacer_.mutex();
  // Guarded by stateMutex_.
  float deviceScaleFactor_ = 1.0f, canvasScaleRatio_ = 1.0f;
  CanvasRect canvasRect_;
  bool rectDirty_ = false;
  int colorMode_ = 0;
  float fillFraction_ = 1.0f;
  bool clipDirty_ = true;
  int32_t pendingWidth_ = 0, pendingHeight_ = 0;
  bool resizePending_ = false;
  int64_t resizeRequestTime_ = 0;
  uint64_t pendingHandle_ = 0;
  uint32_t pendingPid_ = 0;
  uint64_t pendingGeneration_ = 0;
  uint64_t lastOpenedHandle_ = 0;
  uint32_t lastOpenedPid_ = 0;
  uint32_t lastPid_ = 0;
  uint64_t lastGeneration_ = 0;
  int32_t openRetries_ = 0;
};

}  // namespace tovra
