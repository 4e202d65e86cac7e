#pragma once
// The off-screen view's canvas compositor: on the view's surface it draws the theme band, the
// renderer's canvas texture (shared through the shared-texture registry) clipped to the page's
// rounded canvas rectangle, and CEF's paint of the web front end on top, on a present thread of
// its own that merges requests into at most one frame per 16 ms.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "canvas_content_sampler.h"
#include "canvas_targets.h"
#include "cef_view/osr/win/osr_renderer_d3d11.h"
#include "shared_texture_proxy_angle.h"

namespace tovra {

class TovraOsrRendererD3D11 : public cefview::OsrRendererD3D11, public CanvasRenderer {
 public:
  static constexpr float kTitleBarFillFraction = 0.14492753f;
  static constexpr float kCornerRadius = 12.0f;

  TovraOsrRendererD3D11(HWND window, int width, int height, bool transparent);
  ~TovraOsrRendererD3D11() override;

  bool start() override;
  void stop() override;
  void updateBounds(int x, int y, int width, int height) override;
  void render() override;
  void requestRender() override;
  void setDeviceScaleFactor(float scale) override;
  void setContentScale(float scale) override;  // the canvas scale ratio
  bool initialize() override;
  void uninitialize() override;

  // Page pixels; an empty rectangle drops the canvas texture and forgets it.
  void setCanvasRect(int32_t x, int32_t y, int32_t width, int32_t height) override;
  // A renderer's frame notice: the registry handle of its canvas texture and its process id.
  void onCanvasFrame(uint64_t handle, uint32_t rendererPid);
  // The canvas operations the program's web view drives.
  void onCanvasFrame(uint64_t handle, int32_t pid) override {
    onCanvasFrame(handle, static_cast<uint32_t>(pid));
  }
  void setCanvasScaleRatio(float ratio) override { setContentScale(ratio); }
  void setBackgroundFillFraction(float fraction);
  void setColorMode(int32_t mode) override;

  uint64_t presentCount() const { return presentCount_.load(); }
  // The handle of the canvas texture drawn now (0: none). Present thread or after stop.
  uint64_t currentHandle() const { return currentHandle_; }
  const CanvasContentSampler* sampler() const { return sampler_.get(); }

 private:
  // False when the frame must not be presented (the canvas was busy or its clip unwritable).
  bool drawCanvas(int width, int height);
  bool openCanvasTexture(uint64_t handle, uint32_t pid, uint64_t generation);
  void dropCanvasTexture();

  std::unique_ptr<CanvasPipeline> pipeline_;
  std::unique_ptr<SharedTextureProxyANGLE> canvas_;
  uint32_t buildNumber_ = 0;
  std::unique_ptr<CanvasContentSampler> sampler_;  // only while the performance trace records
  bool sampleNeeded_ = false;                      // present thread

  PresentPacer pacer_;
  std::mutex& stateMutex_ = pacer_.mutex();
  std::atomic<bool> openPending_{false};
  std::atomic<bool> releasePending_{false};
  std::atomic<uint64_t> presentCount_{0};

  // Guarded by stateMutex_.
  int32_t rectX_ = 0, rectY_ = 0, rectWidth_ = 0, rectHeight_ = 0;
  float cornerRadius_ = kCornerRadius;
  bool rectDirty_ = false;
  float fillFraction_ = 1.0f;
  bool fillDirty_ = true;
  int32_t colorMode_ = 0;
  uint64_t pendingHandle_ = 0;
  uint32_t pendingPid_ = 0;
  uint64_t generation_ = 0;
  uint64_t pendingGeneration_ = 0;
  int32_t openRetries_ = 0;
  uint64_t currentHandle_ = 0;
  uint32_t currentPid_ = 0;
  uint64_t lastOpenedHandle_ = 0;
  uint32_t lastOpenedPid_ = 0;
};

}  // namespace tovra
