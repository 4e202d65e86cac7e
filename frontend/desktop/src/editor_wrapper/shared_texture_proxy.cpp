#include "frontend/desktop/src/editor_wrapper/shared_texture_proxy.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include "absl/log/log.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/backend_objects.h"

namespace tovra {
namespace {

constexpr uint32_t kGLBGRA8 = 0x93A1;  // GL_BGRA8_EXT

}  // namespace

std::unique_ptr<SharedTextureProxy> SharedTextureProxy::create(int width, int height) {
  std::unique_ptr<SharedTextureProxy> proxy(new SharedTextureProxy());
  proxy->width_ = width;
  proxy->height_ = height;
  EGLDisplay display = eglGetCurrentDisplay();
  EGLContext context = eglGetCurrentContext();
  if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT) {
    LOG(ERROR) << "SharedTexture: no current EGL context";
    return proxy;
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  if (texture == 0) {
    LOG(ERROR) << "SharedTexture: glGenTextures failed";
    return proxy;
  }
  while (glGetError() != GL_NO_ERROR) {
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
    LOG(ERROR) << "SharedTexture: failed to create shared texture " << width << "x" << height << ": 0x"
               << std::hex << error;
    glDeleteTextures(1, &texture);
    return proxy;
  }
  const EGLAttrib attributes[] = {EGL_GL_TEXTURE_LEVEL, 0, EGL_NONE};
  EGLImage image =
      eglCreateImage(display, context, EGL_GL_TEXTURE_2D,
                     reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(texture)), attributes);
  if (image == EGL_NO_IMAGE) {
    LOG(ERROR) << "SharedTexture: eglCreateImage failed, error=" << eglGetError();
    glDeleteTextures(1, &texture);
    return proxy;
  }
  proxy->texture_ = texture;
  proxy->record_ = SharedTextureRegistry::instance().add(display, image, width, height);
  return proxy;
}

SharedTextureProxy::~SharedTextureProxy() {
  if (record_) {
    if (held_) record_->release(EGL_NO_SYNC);
    SharedTextureRegistry::instance().remove(record_->handle());
  }
  if (texture_ != 0 && eglGetCurrentContext() != EGL_NO_CONTEXT) glDeleteTextures(1, &texture_);
}

std::shared_ptr<vexa::Surface> SharedTextureProxy::makeSurface(
    vexa::Context* context, std::shared_ptr<vexa::ColorSpace> colorSpace) const {
  if (!isValid() || !context) return nullptr;
  vexa::GLTextureInfo info;
  info.id = texture_;
  info.target = GL_TEXTURE_2D;
  info.format = kGLBGRA8;
  return vexa::Surface::MakeFromBackend(context, vexa::BackendTexture(info, width_, height_),
                                        vexa::ImageOrigin::TopLeft, 1, 0, std::move(colorSpace));
}

bool SharedTextureProxy::acquireSync() {
  if (!record_) return true;
  if (!record_->acquire(std::chrono::milliseconds(kKeyedMutexTimeoutMs))) {
    LOG(ERROR) << "SharedTexture: Failed to acquire keyed mutex: 0x102";
    return false;
  }
  held_ = true;
  return true;
}

bool SharedTextureProxy::releaseSync() {
  glFlush();
  if (!record_ || !held_) return true;
  EGLSync fence = eglCreateSync(record_->display(), EGL_SYNC_FENCE, nullptr);
  glFlush();  // the fence reaches the GPU before the reader waits on it
  held_ = false;
  record_->release(fence);
  return true;
}

}  // namespace tovra
