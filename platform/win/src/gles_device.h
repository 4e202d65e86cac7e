#pragma once

// The process's one OpenGL ES 3 context on the surfaceless EGL display: the device that window
// surfaces are drawn into and composed on. There is no display server behind it; frames leave
// the GPU by reading back into memory.

#include <EGL/egl.h>

#include <mutex>

namespace platform {

class GlesDevice {
 public:
  // The shared device, created on first use; null when EGL or an ES 3 context is unavailable
  // (and on every later call: the attempt is made once).
  static GlesDevice* instance();

  // Makes the device's context current on the calling thread for the scope's life and restores
  // the thread's previous EGL state afterwards. Scopes nest on one thread; a scope on another
  // thread waits until the first thread's outermost scope ends.
  class Scope {
   public:
    explicit Scope(GlesDevice& device);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    // False when the context could not be made current; nothing may be drawn then.
    bool ok() const { return ok_; }

   private:
    GlesDevice& device_;
    bool ok_ = false;
    bool outer_ = false;
    EGLDisplay previousDisplay_ = EGL_NO_DISPLAY;
    EGLContext previousContext_ = EGL_NO_CONTEXT;
    EGLSurface previousDraw_ = EGL_NO_SURFACE;
    EGLSurface previousRead_ = EGL_NO_SURFACE;
  };

  // True when the driver reports that the context was reset (its objects are gone).
  bool contextReset();

 private:
  GlesDevice() = default;
  bool create();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::recursive_mutex mutex_;
  int depth_ = 0;  // nesting of scopes on the thread that holds mutex_
};

}  // namespace platform
