#include "vexa/src/gpu/opengl/gl_device.h"

#include <EGL/eglext.h>

#include <cstring>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"
#include "vexa/src/gpu/opengl/gl_interface.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"

namespace vexa {
namespace {

// The process-wide EGL set-up, made once on first use.
struct EGLGlobals {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig pbufferConfig = nullptr;
  EGLint pbufferSurfaceAttributes[7] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_LARGEST_PBUFFER, 1, EGL_NONE};
  bool externalContextRobustness = false;

  static const EGLGlobals& Get() {
    static const EGLGlobals globals = Make();
    return globals;
  }

 private:
  static EGLGlobals Make() {
    EGLGlobals globals;
    globals.display = GetEGLDisplay();
    while (eglInitialize(globals.display, nullptr, nullptr) != EGL_TRUE && NextEGLDisplayAttempt()) {
      globals.display = GetEGLDisplay();
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const char* extensions = eglQueryString(globals.display, EGL_EXTENSIONS);
    globals.externalContextRobustness =
        extensions != nullptr && std::strstr(extensions, "EGL_EXT_create_context_robustness") != nullptr;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES2_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_STENCIL_SIZE,
                                       8,
                                       EGL_NONE};
    EGLint count = 0;
    EGLConfig config = nullptr;
    if (eglChooseConfig(globals.display, configAttributes, &config, 1, &count) == EGL_TRUE && count > 0) {
      globals.pbufferConfig = config;
    }
    return globals;
  }
};

struct CurrentEGLState {
  EGLContext context = eglGetCurrentContext();
  EGLDisplay display = eglGetCurrentDisplay();
  EGLSurface read = eglGetCurrentSurface(EGL_READ);
  EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
};

}  // namespace

EGLContextCalls& GetEGLContextCalls() {
  static EGLContextCalls calls;
  return calls;
}

std::shared_ptr<GLDevice> GLDevice::Make(void* sharedContext) {
  const auto& globals = EGLGlobals::Get();
  if (globals.pbufferConfig == nullptr) {
    // No config was chosen: the surface cannot be made.
    PrintError("GLDevice::Make() eglCreatePbufferSurface error=%d", EGL_BAD_CONFIG);
    return nullptr;
  }
  EGLSurface surface =
      eglCreatePbufferSurface(globals.display, globals.pbufferConfig, globals.pbufferSurfaceAttributes);
  if (surface == EGL_NO_SURFACE) {
    PrintError("GLDevice::Make() eglCreatePbufferSurface error=%d", eglGetError());
    return nullptr;
  }
  auto shared = static_cast<EGLContext>(sharedContext);
  EGLContext context = EGLDevice::CreateContext(shared, globals.display, globals.pbufferConfig,
                                                globals.externalContextRobustness);
  if (context == EGL_NO_CONTEXT) {
    eglDestroySurface(globals.display, surface);
    return nullptr;
  }
  auto device = EGLDevice::MakeFrom(globals.display, surface, context, shared, false);
  if (device == nullptr) {
    eglDestroyContext(globals.display, context);
    eglDestroySurface(globals.display, surface);
  }
  return device;
}

std::shared_ptr<GLDevice> GLDevice::Current() {
  return EGLDevice::MakeFrom(eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentContext(),
                             EGL_NO_CONTEXT, true);
}

std::shared_ptr<GLDevice> GLDevice::MakeWithFallback() {
  if (auto device = Make()) return device;
  for (const auto& device : DeviceRegistry::List()) {
    auto glDevice = std::static_pointer_cast<GLDevice>(device);
    if (!glDevice->externallyOwned()) {
      PrintError(
          "GLDevice::MakeWithFallback(): Failed to create a new GLDevice! Fall back to the existing one.");
      return glDevice;
    }
  }
  return Current();
}

std::shared_ptr<GLDevice> GLDevice::Get(void* nativeHandle) {
  return std::static_pointer_cast<GLDevice>(DeviceRegistry::Get(nativeHandle));
}

void GLDevice::MarkAllContextsLost() {
  auto devices = DeviceRegistry::List();
  for (const auto& device : devices) device->markContextLost();
  PrintError("GLDevice::MarkAllContextsLost() All %zu GL contexts have been marked as lost.", devices.size());
}

GLDevice::~GLDevice() = default;

EGLContext EGLDevice::CreateContext(EGLContext sharedContext, EGLDisplay display, EGLConfig config,
                                    bool robustness) {
  if (robustness) {
    for (EGLint version : {3, 2}) {
      const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, version,
                                   EGL_CONTEXT_OPENGL_RESET_NOTIFICATION_STRATEGY_EXT,
                                   EGL_LOSE_CONTEXT_ON_RESET_EXT, EGL_NONE};
      EGLContext context = eglCreateContext(display, config, sharedContext, attributes);
      if (context != EGL_NO_CONTEXT) return context;
    }
  }
  const EGLint version3[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, sharedContext, version3);
  if (context != EGL_NO_CONTEXT) return context;
  PrintError("EGLDevice CreateContext() version 3: error=%d", eglGetError());
  const EGLint version2[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  context = eglCreateContext(display, config, sharedContext, version2);
  if (context != EGL_NO_CONTEXT) return context;
  PrintError("EGLDevice CreateContext() version 2: error=%d", eglGetError());
  return EGL_NO_CONTEXT;
}

std::shared_ptr<GLDevice> EGLDevice::MakeFrom(EGLDisplay display, EGLSurface surface, EGLContext context,
                                              EGLContext sharedContext, bool externallyOwned) {
  if (auto existing = GLDevice::Get(context)) return existing;
  if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT) return nullptr;
  CurrentEGLState previous;
  const bool wasCurrent = previous.context == context;
  auto& calls = GetEGLContextCalls();
  auto restore = [&] {
    calls.makeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (previous.display != EGL_NO_DISPLAY) {
      calls.makeCurrent(previous.display, previous.draw, previous.read, previous.context);
    }
  };
  if (!wasCurrent && calls.makeCurrent(display, surface, surface, context) != EGL_TRUE) {
    restore();
    return nullptr;
  }
  std::shared_ptr<GLDevice> result;
  if (auto interface = GLInterface::GetNative()) {
    auto gpu = std::make_unique<EGLGPU>(std::move(interface), display);
    std::shared_ptr<EGLDevice> device(
        new EGLDevice(std::move(gpu), display, surface, context, sharedContext, externallyOwned));
    result = std::static_pointer_cast<GLDevice>(DeviceRegistry::Add(context, device));
  }
  if (!wasCurrent) restore();
  return result;
}

EGLDevice::EGLDevice(std::unique_ptr<GPU> gpu, EGLDisplay display, EGLSurface surface, EGLContext context,
                     EGLContext sharedContext, bool externallyOwned)
    : GLDevice(std::move(gpu), context, externallyOwned),
      display_(display),
      surface_(surface),
      eglContext_(context),
      sharedContext_(sharedContext) {}

EGLDevice::~EGLDevice() {
  auto* glGPU = static_cast<GLGPU*>(gpu_.get());
  {
    std::lock_guard lock(locker_);
    if (context_ != nullptr) {
      const bool current = onLockContext();
      glGPU->releaseAll(current);
      if (current) onUnlockContext();
      destroyContext();
    } else {
      glGPU->releaseAll(false);
    }
  }
  if (!externallyOwned_) {
    eglDestroyContext(display_, eglContext_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  }
}

bool EGLDevice::sharableWith(void* nativeContext) const {
  return nativeContext == sharedContext_ || nativeContext == eglContext_;
}

bool EGLDevice::onLockContext() {
  previousContext_ = eglGetCurrentContext();
  previousDisplay_ = eglGetCurrentDisplay();
  previousReadSurface_ = eglGetCurrentSurface(EGL_READ);
  previousDrawSurface_ = eglGetCurrentSurface(EGL_DRAW);
  auto& calls = GetEGLContextCalls();
  const bool madeCurrent = previousContext_ != eglContext_;
  if (madeCurrent && calls.makeCurrent(display_, surface_, surface_, eglContext_) != EGL_TRUE) {
    EGLint error = calls.getError();
    if (error == EGL_CONTEXT_LOST) {
      PrintError("EGLDevice::onLockContext() EGL_CONTEXT_LOST detected.");
      handleContextLost();
    } else {
      PrintError("EGLDevice::onLockContext() failure result = %d error= %d", 0, error);
    }
    return false;
  }
  if (graphicsResetStatus_ != 0 || !checkGraphicsResetStatus()) {
    // The lock fails: the lost context must not stay current on this thread.
    if (madeCurrent) restorePreviousState();
    return false;
  }
  return true;
}

void EGLDevice::onUnlockContext() {
  if (previousContext_ == eglContext_) return;
  restorePreviousState();
}

void EGLDevice::restorePreviousState() {
  auto& calls = GetEGLContextCalls();
  if (calls.makeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) != EGL_TRUE) {
    EGLint error = calls.getError();
    if (error == EGL_CONTEXT_LOST) {
      PrintError("EGLDevice::onUnlockContext() EGL_CONTEXT_LOST detected.");
      handleContextLost();
    } else {
      PrintError("EGLDevice::onUnlockContext() failure error=%d", error);
    }
  }
  if (previousDisplay_ != EGL_NO_DISPLAY) {
    calls.makeCurrent(previousDisplay_, previousDrawSurface_, previousReadSurface_, previousContext_);
  }
}

bool EGLDevice::checkGraphicsResetStatus() {
  const auto* gl = static_cast<GLGPU*>(gpu_.get())->functions();
  if (gl->glGetGraphicsResetStatus == nullptr) return true;
  GLenum status = gl->glGetGraphicsResetStatus();
  if (status == GL_NO_ERROR) return true;
  if (status == GL_GUILTY_CONTEXT_RESET || status == GL_INNOCENT_CONTEXT_RESET ||
      status == GL_UNKNOWN_CONTEXT_RESET) {
    graphicsResetStatus_ = status;
    PrintError("EGLDevice::checkGraphicsResetStatus() GPU reset detected: status=0x%x", status);
    handleContextLost();
    return false;
  }
  PrintError("EGLDevice::checkGraphicsResetStatus() ignored out-of-spec status=0x%x", status);
  return true;
}

void EGLDevice::handleContextLost() {
  if (isContextLost()) return;
  PrintError("EGLDevice::handleContextLost() Context [%p] has been permanently lost.", eglContext_);
  GLDevice::MarkAllContextsLost();
}

}  // namespace vexa
