#include "platform/win/src/window_surface.h"

#include <map>
#include <mutex>

#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_compositor.h"
#include "platform/win/src/window_system.h"

namespace platform {

namespace {

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<HWND, std::weak_ptr<WindowSurface>>& registry() {
  static std::map<HWND, std::weak_ptr<WindowSurface>> surfaces;
  return surfaces;
}

}  // namespace

std::shared_ptr<WindowSurface> WindowSurface::create(HWND window, int width, int height, SurfaceAlpha alpha) {
  if (!IsWindow(window) || width <= 0 || height <= 0) return nullptr;
  GlesDevice* device = GlesDevice::instance();
  if (!device) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex());
  auto found = registry().find(window);
  if (found != registry().end() && !found->second.expired()) return nullptr;
  std::shared_ptr<WindowSurface> surface(new WindowSurface(window, alpha));
  {
    GlesDevice::Scope scope(*device);
    if (!scope.ok() || !surface->makeBuffers(width, height)) return nullptr;
  }
  registry()[window] = surface;
  return surface;
}

std::shared_ptr<WindowSurface> WindowSurface::of(HWND window) {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto found = registry().find(window);
  if (found == registry().end()) return nullptr;
  std::shared_ptr<WindowSurface> surface = found->second.lock();
  if (!surface) registry().erase(found);
  return surface;
}

WindowSurface::~WindowSurface() {
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto found = registry().find(window_);
    if (found != registry().end() && found->second.expired()) registry().erase(found);
  }
  if (GlesDevice* device = GlesDevice::instance()) {
    GlesDevice::Scope scope(*device);
    if (scope.ok()) releaseBuffers();
  }
}

bool WindowSurface::makeBuffers(int width, int height) {
  glGetError();
  glGenTextures(2, textures_);
  glGenFramebuffers(2, framebuffers_);
  for (int i = 0; i < 2; ++i) {
    glBindTexture(GL_TEXTURE_2D, textures_[i]);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers_[i]);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textures_[i], 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) break;
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (glGetError() != GL_NO_ERROR || !textures_[1] || !framebuffers_[1]) {
    releaseBuffers();
    return false;
  }
  width_ = width;
  height_ = height;
  back_ = 0;
  presented_ = false;
  return true;
}

void WindowSurface::releaseBuffers() {
  glDeleteFramebuffers(2, framebuffers_);
  glDeleteTextures(2, textures_);
  framebuffers_[0] = framebuffers_[1] = 0;
  textures_[0] = textures_[1] = 0;
  width_ = height_ = 0;
  presented_ = false;
}

HRESULT WindowSurface::resize(int width, int height) {
  if (width <= 0 || height <= 0) return E_INVALIDARG;
  GlesDevice* device = GlesDevice::instance();
  if (!device) return E_FAIL;
  GlesDevice::Scope scope(*device);
  if (!scope.ok()) return E_FAIL;
  releaseBuffers();
  return makeBuffers(width, height) ? S_OK : E_FAIL;
}

HRESULT WindowSurface::present() {
  GlesDevice* device = GlesDevice::instance();
  if (!device) return E_FAIL;
  {
    GlesDevice::Scope scope(*device);
    if (!scope.ok()) return E_FAIL;
    if (device->contextReset()) return kDeviceReset;
    if (!framebuffers_[back_]) return E_FAIL;
    back_ = 1 - back_;
    presented_ = true;
  }
  WindowCompositor::compose(GetAncestor(window_, GA_ROOT));
  return S_OK;
}

}  // namespace platform
