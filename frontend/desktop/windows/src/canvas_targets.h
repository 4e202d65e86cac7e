#pragma once
// What a web view hands its page's canvas to: in windowed mode a presenter that composes the
// renderer's shared texture under the browser's window, off screen the view's renderer. Both
// open the texture behind a handle the page announces; the handle check decides first whether
// that handle belongs to the announcing page's renderer at all.

#include <cstdint>
#include <memory>

namespace tovra {

struct CanvasFrameInfo {
  uint64_t handle = 0;
  int32_t pid = 0;
  uint64_t generation = 0;
};

struct CanvasRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  float cornerRadius = 0.0f;
};

// The windowed canvas presenter of one view.
class CanvasPresenter {
 public:
  virtual ~CanvasPresenter() = default;
  virtual bool initialize() = 0;
  virtual void onCanvasFrame(const CanvasFrameInfo& frame) = 0;
  virtual void setCanvasRect(const CanvasRect& rect) = 0;
  virtual void setCanvasScaleRatio(float ratio) = 0;
  virtual void setDeviceScaleFactor(float scale) = 0;
  virtual void setColorMode(int dark) = 0;
  virtual void setBackgroundFillFraction(float fraction) = 0;
  virtual void resize(int32_t width, int32_t height) = 0;
};

// The canvas operations of an off-screen renderer.
class CanvasRenderer {
 public:
  virtual ~CanvasRenderer() = default;
  virtual void onCanvasFrame(uint64_t handle, int32_t pid) = 0;
  virtual void setCanvasRect(int32_t x, int32_t y, int32_t width, int32_t height) = 0;
  virtual void setCanvasScaleRatio(float ratio) = 0;
  virtual void setColorMode(int dark) = 0;
};

// Which shared textures the renderer behind each browser has published. A page's announcement
// is its own text: only a handle listed for the announcing browser's renderer, together with
// that renderer's process id, may be opened.
class CanvasHandleRegistry {
 public:
  virtual ~CanvasHandleRegistry() = default;
  virtual bool isRendererHandle(int32_t browserId, uint64_t handle, int32_t pid) const = 0;
};

// With no registry installed every handle is refused.
void setCanvasHandleRegistry(std::shared_ptr<CanvasHandleRegistry> registry);
bool isCanvasHandleOfBrowser(int32_t browserId, uint64_t handle, int32_t pid);

}  // namespace tovra
