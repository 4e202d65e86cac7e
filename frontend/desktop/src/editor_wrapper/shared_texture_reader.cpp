#include "frontend/desktop/src/editor_wrapper/shared_texture_reader.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <chrono>

#include "absl/log/log.h"
#include "frontend/desktop/src/editor_wrapper/shared_texture_registry.h"

namespace tovra {
namespace {

constexpr std::chrono::milliseconds kTimeout(5000);

PFNGLEGLIMAGETARGETTEXTURE2DOESPROC imageTarget() {
  static auto fn = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      eglGetProcAddress("glEGLImageTargetTexture2DOES"));
  return fn;
}

// Restores the caller's EGL state when the read ends.
struct SavedCurrent {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLContext context = eglGetCurrentContext();
  EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
  EGLSurface read = eglGetCurrentSurface(EGL_READ);
  EGLDisplay ours;
  explicit SavedCurrent(EGLDisplay display) : ours(display) {}
  ~SavedCurrent() {
    if (context != EGL_NO_CONTEXT)
      eglMakeCurrent(display, draw, read, context);
    else
      eglMakeCurrent(ours, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
};

}  // namespace

SharedTextureReader::~SharedTextureReader() {
  if (context_ == EGL_NO_CONTEXT) return;
  if (eglGetCurrentContext() == context_)
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  eglDestroyContext(display_, context_);
}

bool SharedTextureReader::ensureContext(EGLDisplay display) {
  if (context_ != EGL_NO_CONTEXT && display == display_) return true;
  if (context_ != EGL_NO_CONTEXT) return false;  // one display per reader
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
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglChooseConfig(display, configAttributes, &config, 1, &count) != EGL_TRUE || count < 1) return false;
  const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
  if (context == EGL_NO_CONTEXT) return false;
  const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
  if (surface == EGL_NO_SURFACE) {
    eglDestroyContext(display, context);
    return false;
  }
  display_ = display;
  context_ = context;
  surface_ = surface;
  return true;
}

bool SharedTextureReader::read(uint64_t handle, std::vector<uint8_t>* rgba, int* width, int* height) {
  auto record = SharedTextureRegistry::instance().lookup(handle);
  if (!record || !imageTarget()) return false;
  SavedCurrent saved(record->display());
  if (!ensureContext(record->display()) ||
      eglMakeCurrent(display_, surface_, surface_, context_) != EGL_TRUE) {
    LOG(ERROR) << "SharedTextureReader: no context of its own, error=" << eglGetError();
    return false;
  }
  if (!record->acquire(kTimeout)) {
    LOG(ERROR) << "SharedTextureReader: keyed mutex stayed taken";
    return false;
  }
  bool ok = record->waitForWriter(kTimeout);
  GLuint texture = 0, framebuffer = 0;
  if (ok) {
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    imageTarget()(GL_TEXTURE_2D, static_cast<GLeglImageOES>(record->image()));
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  if (ok) {
    rgba->resize(static_cast<size_t>(record->width()) * record->height() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, record->width(), record->height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba->data());
    ok = glGetError() == GL_NO_ERROR;
    *width = record->width();
    *height = record->height();
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  if (texture) glDeleteTextures(1, &texture);
  record->release(EGL_NO_SYNC);
  return ok;
}

}  // namespace tovra
