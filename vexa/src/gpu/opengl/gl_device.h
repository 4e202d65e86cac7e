#pragma once

#include <EGL/egl.h>

#include <memory>

#include "vexa/src/gpu/device.h"

namespace vexa {

// A device over one native OpenGL context.
class GLDevice : public Device {
 public:
  // A device with an off-screen context of its own (over a 1 x 1 pbuffer), sharing with
  // sharedContext when given; null on failure.
  static std::shared_ptr<GLDevice> Make(void* sharedContext = nullptr);
  // The device of the calling thread's current context, made as a wrapper when there is none.
  static std::shared_ptr<GLDevice> Current();
  // A new device, else an existing one that owns its context, else Current().
  static std::shared_ptr<GLDevice> MakeWithFallback();
  // The live device registered for the native context, or null.
  static std::shared_ptr<GLDevice> Get(void* nativeHandle);
  // Retires every device of the process.
  static void MarkAllContextsLost();

  ~GLDevice() override;

  void* nativeHandle() const { return nativeHandle_; }
  bool externallyOwned() const { return externallyOwned_; }
  // True when the native context is the one shared at creation or the device's own.
  virtual bool sharableWith(void* nativeContext) const = 0;

 protected:
  GLDevice(std::unique_ptr<GPU> gpu, void* nativeHandle, bool externallyOwned)
      : Device(std::move(gpu)), nativeHandle_(nativeHandle), externallyOwned_(externallyOwned) {}

  void* nativeHandle_ = nullptr;
  bool externallyOwned_ = false;
};

// The EGL calls a device makes to switch contexts. Tests replace them to reach the loss paths a
// software driver never takes.
struct EGLContextCalls {
  EGLBoolean (*makeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext) = eglMakeCurrent;
  EGLint (*getError)() = eglGetError;
};
EGLContextCalls& GetEGLContextCalls();

class EGLDevice final : public GLDevice {
 public:
  static std::shared_ptr<GLDevice> MakeFrom(EGLDisplay display, EGLSurface surface, EGLContext context,
                                            EGLContext sharedContext, bool externallyOwned);
  static EGLContext CreateContext(EGLContext sharedContext, EGLDisplay display, EGLConfig config,
                                  bool robustness);

  ~EGLDevice() override;

  EGLDisplay display() const { return display_; }
  EGLSurface surface() const { return surface_; }
  EGLContext eglContext() const { return eglContext_; }
  uint32_t graphicsResetStatus() const { return graphicsResetStatus_; }
  bool sharableWith(void* nativeContext) const override;

 protected:
  bool onLockContext() override;
  void onUnlockContext() override;

 private:
  EGLDevice(std::unique_ptr<GPU> gpu, EGLDisplay display, EGLSurface surface, EGLContext context,
            EGLContext sharedContext, bool externallyOwned);

  bool checkGraphicsResetStatus();
  void handleContextLost();
  // Leaves the device's context and makes the saved previous state current again.
  void restorePreviousState();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext eglContext_ = EGL_NO_CONTEXT;
  EGLContext sharedContext_ = EGL_NO_CONTEXT;
  EGLDisplay previousDisplay_ = EGL_NO_DISPLAY;
  EGLContext previousContext_ = EGL_NO_CONTEXT;
  EGLSurface previousReadSurface_ = EGL_NO_SURFACE;
  EGLSurface previousDrawSurface_ = EGL_NO_SURFACE;
  uint32_t graphicsResetStatus_ = 0;
};

}  // namespace vexa
