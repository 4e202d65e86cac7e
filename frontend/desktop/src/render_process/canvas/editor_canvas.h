#pragma once
// The renderer process's one native canvas: owns the engine wrapper, paces frames with its run
// loop (60 a second while visible, one a second while hidden), moves each frame onto the renderer
// main thread and tells the browser about every drawn frame ("Velquin_Render") and about the
// colour space of the shared surface ("Velquin_SetColorSpace").

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/desktop/src/render_process/canvas/run_loop_thread.h"
#include "platform/cef/src/cef_browser.h"

namespace tovra {

class EditorWrapper;

class EditorCanvas {
 public:
  // The process-wide canvas, made on first use and never destroyed.
  static EditorCanvas& instance();

  void setInitialSize(int width, int height);
  void onContextCreated(CefRefPtr<CefBrowser> browser);
  void onContextReleased();
  void onSurfaceSizeChanged(int width, int height);
  void onScreenSizeChanged(int width, int height);
  void hideWebCanvas();
  void onVisibilityChanged(bool hidden);
  // The run loop's tick (on the run-loop thread): posts one frame task unless one is pending.
  void runloopCallback();
  void sendRender(uint64_t handle);
  void sendColorSpace(const std::string& name);

  int width() const { return width_; }
  int height() const { return height_; }
  bool hidden() const { return hidden_; }
  uint64_t surfaceGeneration() const { return surfaceGeneration_.load(); }
  uint32_t blockedCount() const { return blockedCount_.load(); }
  bool renderPending() const { return renderPending_.load(); }
  EditorWrapper* wrapper() const { return wrapper_.get(); }
  RunLoopThread& runLoop() { return *runLoop_; }

 private:
  EditorCanvas();
  void runFrame();

  int width_ = 1;
  int height_ = 1;
  CefRefPtr<CefBrowser> browser_;
  std::unique_ptr<EditorWrapper> wrapper_;
  std::unique_ptr<RunLoopThread> runLoop_;
  std::atomic<bool> renderPending_{false};
  bool hidden_ = false;
  std::atomic<uint32_t> blockedCount_{0};
  std::atomic<uint64_t> surfaceGeneration_{0};
};

// The script that hides the page's own canvas element (id "velquin_canvas") so that the page lies
// over the native canvas; it watches the body for 30 seconds when the element is not there yet.
extern const char* const kHideWebCanvasScript;

}  // namespace tovra
