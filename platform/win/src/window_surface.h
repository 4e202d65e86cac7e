#pragma once

// A window's drawing surface on the shared GLES device: two RGBA buffers, like a two-buffer
// flip swap chain. The program draws into the back buffer and presents it; the presented
// buffer becomes the window's content, and the window's top-level window is composed again
// (window_compositor.h). A window without a presented surface adds nothing to the frame.
//
// Buffers are drawn like any GL framebuffer: clip-space y = +1 is the window's top row. Their
// colour is premultiplied by alpha; a surface made with SurfaceAlpha::kIgnore is composed as
// opaque whatever its alpha.

#include <GLES3/gl3.h>

#include <memory>

#include "platform/win/src/win_types.h"

namespace platform {

enum class SurfaceAlpha { kPremultiplied, kIgnore };

class WindowSurface {
 public:
  // Null when the window is not a window, a size is 0 or less, the device is unavailable, the
  // buffers cannot be made, or the window has a live surface already.
  static std::shared_ptr<WindowSurface> create(HWND window, int width, int height, SurfaceAlpha alpha);
  // The window's live surface, or null.
  static std::shared_ptr<WindowSurface> of(HWND window);

  ~WindowSurface();
  WindowSurface(const WindowSurface&) = delete;
  WindowSurface& operator=(const WindowSurface&) = delete;

  HWND window() const { return window_; }
  int width() const { return width_; }
  int height() const { return height_; }
  SurfaceAlpha alpha() const { return alpha_; }

  // The back buffer's framebuffer object; draw into it with the device current.
  GLuint backFramebuffer() const { return framebuffers_[back_]; }
  // The texture of the presented buffer, 0 before the first present. Device current.
  GLuint presentedTexture() const { return presented_ ? textures_[1 - back_] : 0; }

  // New buffers of the size (contents undefined, nothing presented). S_OK, or E_INVALIDARG for
  // a size of 0 or less, or E_FAIL when the buffers cannot be made (the surface keeps none).
  HRESULT resize(int width, int height);
  // Makes the back buffer the window's content and composes the top-level window. S_OK, or
  // E_FAIL without buffers or device, or kDeviceReset when the context was reset.
  HRESULT present();

  static constexpr HRESULT kDeviceReset = static_cast<HRESULT>(0x887A0007);  // DXGI_ERROR_DEVICE_RESET

 private:
  WindowSurface(HWND window, SurfaceAlpha alpha) : window_(window), alpha_(alpha) {}
  bool makeBuffers(int width, int height);
  void releaseBuffers();

  HWND window_ = nullptr;
  SurfaceAlpha alpha_ = SurfaceAlpha::kPremultiplied;
  int width_ = 0;
  int height_ = 0;
  GLuint textures_[2] = {0, 0};
  GLuint framebuffers_[2] = {0, 0};
  int back_ = 0;
  bool presented_ = false;
};

}  // namespace platform
