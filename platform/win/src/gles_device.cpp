#include "platform/win/src/gles_device.h"

#include <EGL/eglext.h>
#include <GLES3/gl32.h>

#include <cstdio>

namespace platform {

GlesDevice* GlesDevice::instance() {
  static GlesDevice* device = [] {
    auto* made = new GlesDevice();  // lives until the process ends
    if (made->create()) return made;
    delete made;
    return static_cast<GlesDevice*>(nullptr);
  }();
  return device;
}

bool GlesDevice::create() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (getPlatformDisplay)
    display_ = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display_ == EGL_NO_DISPLAY) display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  // The surfaceless display is shared by the whole process: it is never terminated.
  if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return false;
  if (!eglBindAPI(EGL_OPENGL_ES_API)) return false;
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(display_, configAttributes, &config, 1, &count);
  const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
  context_ =
      eglCreateContext(display_, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
  return context_ != EGL_NO_CONTEXT;
}

bool GlesDevice::contextReset() {
  // The reset query is core from ES 3.2 on; older contexts cannot report a reset.
  static const bool hasQuery = [] {
    int major = 0, minor = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    return version && std::sscanf(version, "OpenGL ES %d.%d", &major, &minor) == 2 &&
           (major > 3 || (major == 3 && minor >= 2));
  }();
  return hasQuery && glGetGraphicsResetStatus() != GL_NO_ERROR;
}

GlesDevice::Scope::Scope(GlesDevice& device) : device_(device) {
  device_.mutex_.lock();
  outer_ = device_.depth_++ == 0;
  if (!outer_) {
    ok_ = eglGetCurrentContext() == device_.context_;
    return;
  }
  previousDisplay_ = eglGetCurrentDisplay();
  previousContext_ = eglGetCurrentContext();
  previousDraw_ = eglGetCurrentSurface(EGL_DRAW);
  previousRead_ = eglGetCurrentSurface(EGL_READ);
  ok_ = eglMakeCurrent(device_.display_, EGL_NO_SURFACE, EGL_NO_SURFACE, device_.context_) == EGL_TRUE;
}

GlesDevice::Scope::~Scope() {
  if (outer_) {
    if (previousContext_ != EGL_NO_CONTEXT)
      eglMakeCurrent(previousDisplay_, previousDraw_, previousRead_, previousContext_);
    else
      eglMakeCurrent(device_.display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  --device_.depth_;
  device_.mutex_.unlock();
}

}  // namespace platform
