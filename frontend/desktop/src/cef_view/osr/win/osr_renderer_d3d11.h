#pragma once
// The off-screen renderer of the desktop program. On this platform the Direct3D 11 pipeline is
// OpenGL ES 3 on the window layer's shared GLES device: the swap chain is the view window's
// two-buffer surface (platform::WindowSurface), which the window layer composes into the
// top-level window's frame at every present; transparent views are composed with their
// premultiplied alpha, opaque ones with their alpha ignored.
//
// The latest frame is kept in a texture (CPU paints upload only their dirty rectangles) or is
// the texture CEF shares (an EGLImage handle), and is drawn as one textured quad. Subclasses
// that render on a present thread of their own use the two locks: the texture lock guards the
// frame textures, the resize lock the bounds and the pending resize; they are never held
// together. The GL context is shared with every other surface, so each operation binds what it
// draws with.

#include <GLES3/gl3.h>

#include <memory>
#include <mutex>
#include <string>

#include "cef_view/osr/win/osr_renderer.h"
#include "platform/win/src/win_types.h"

namespace platform {
class GlesDevice;
class WindowSurface;
}  // namespace platform

namespace cefview {

class OsrRendererD3D11 : public OsrRenderer {
 public:
  // Only stores its arguments; nothing is created before initialize.
  OsrRendererD3D11(HWND window, int width, int height, bool transparent);
  ~OsrRendererD3D11() override;

  bool start() override;
  void stop() override;
  // Ignored when width or height is 0 or less; the last call before the next render wins.
  void updateBounds(int x, int y, int width, int height) override;
  void onPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
               const void* buffer, int width, int height) override;
  void onAcceleratedPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
                          const CefAcceleratedPaintInfo& info) override;
  void render() override;

  virtual void uninitialize();
  virtual bool initialize();

  // The four results that mean the device is gone (removed, hung, reset, driver error).
  static bool isDeviceLost(HRESULT result);

  // The textured quad's shaders (GLSL ES 3.00): POSITION at 0 and TEXCOORD at 1 passed through,
  // `tex0` sampled at the coordinate.
  static const char* const kQuadVertexShader;
  static const char* const kQuadPixelShader;
  // A compiled shader, or 0 with the compiler's text in `errors`. Device current.
  static GLuint compileShader(GLenum type, const char* source, std::string& errors);

 protected:
  static constexpr int kResizeNone = 0;
  static constexpr int kResizeApplied = 1;
  static constexpr int kResizeFailed = 2;  // the caller skips the frame

  int applyPendingResize();
  bool reinitialize();
  void getSize(int& width, int& height);
  // Marks a resize pending unless one is already.
  void requestResize(int width, int height);
  // A quad in clip space; the full view is left -1, top 1, width 2, height -2. Device current.
  bool createQuadVertexBuffer(float left, float top, float width, float height, GLuint& buffer);
  // Binds framebuffer, program, vertex layout, sampler, blending and a viewport of the current
  // size. Device current.
  void bindPipelineState();
  // Draws the latest painted frame (the shared texture, else the paint texture) over the bound
  // framebuffer with the view's blending. False when there is none. Device current.
  bool drawPaintedFrame();

  platform::GlesDevice* device() const { return device_; }
  const std::shared_ptr<platform::WindowSurface>& swapChain() const { return swapChain_; }

 private:
  struct BlendState {
    GLenum sourceColor, destinationColor, sourceAlpha, destinationAlpha;
  };

  bool createDeviceAndSwapchain();
  bool createShaderResource();
  bool createSampler();
  bool createBlender();
  bool createRenderTargetView();
  // Program, vertex layout, sampler and blending; the viewport is left alone.
  void bindPipeline();
  // A BGRA texture of the size; `pixels` may be null. Device current. 0 on failure, with the
  // GL error in `error`.
  static GLuint createPaintTexture(int width, int height, const void* pixels, GLenum& error);

  HWND window_ = nullptr;
  platform::GlesDevice* device_ = nullptr;
  std::shared_ptr<platform::WindowSurface> swapChain_;
  GLuint inputLayout_ = 0;  // vertex array object: POSITION at 0, TEXCOORD at 1
  GLuint vertexShader_ = 0;
  GLuint pixelShader_ = 0;
  GLuint program_ = 0;
  GLuint sampler_ = 0;
  std::unique_ptr<BlendState> blendState_;
  bool renderTargetView_ = false;  // the surface's back buffer is bound as the target

  std::mutex textureLock_;
  GLuint paintTexture_ = 0;
  int paintWidth_ = 0;
  int paintHeight_ = 0;
  GLuint vertexBuffer_ = 0;
  void* sharedHandle_ = nullptr;  // not owned: the sharer owns the image
  GLuint sharedTexture_ = 0;

  std::mutex resizeLock_;
  int32_t pendingWidth_ = 0;
  int32_t pendingHeight_ = 0;
  bool resizePending_ = false;
};

}  // namespace cefview
