#include "cef_view/osr/win/osr_renderer_d3d11.h"

#include <EGL/egl.h>
#include <GLES2/gl2ext.h>
#include <GLES3/gl31.h>

#include <algorithm>
#include <cfloat>
#include <cstring>
#include <vector>

#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_surface.h"
#include "platform/win/src/window_system.h"

namespace cefview {

namespace {

constexpr HRESULT kDeviceRemoved = static_cast<HRESULT>(0x887A0005);
constexpr HRESULT kDeviceHung = static_cast<HRESULT>(0x887A0006);
constexpr HRESULT kDeviceReset = static_cast<HRESULT>(0x887A0007);
constexpr HRESULT kDriverInternalError = static_cast<HRESULT>(0x887A0020);

// Two triangles of five floats a vertex (x, y, z, u, v); texture v grows downwards.
constexpr GLsizeiptr kQuadBytes = 6 * 5 * sizeof(float);
constexpr GLsizei kVertexStride = 5 * sizeof(float);

// Results are written as 32-bit lower-case hexadecimal without leading zeros.
struct Hex {
  uint32_t value;
};
std::ostream& operator<<(std::ostream& out, Hex hex) {
  std::ios::fmtflags flags = out.flags();
  out << std::hex << std::nouppercase << hex.value;
  out.flags(flags);
  return out;
}

bool hasExtension(const char* name) {
  const char* list = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!list) return false;
  const size_t length = std::strlen(name);
  for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
    if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0')) return true;
  return false;
}

}  // namespace

const char* const OsrRendererD3D11::kQuadVertexShader = R"(#version 300 es
layout(location = 0) in vec3 pos;
layout(location = 1) in vec2 tex;
out vec2 vTex;
void main() {
  gl_Position = vec4(pos, 1.0);
  vTex = tex;
}
)";

const char* const OsrRendererD3D11::kQuadPixelShader = R"(#version 300 es
precision highp float;
uniform sampler2D tex0;
in vec2 vTex;
out vec4 outColor;
void main() {
  outColor = texture(tex0, vTex);
}
)";

GLuint OsrRendererD3D11::compileShader(GLenum type, const char* source, std::string& errors) {
  GLuint shader = glCreateShader(type);
  if (!shader) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    std::vector<char> text(static_cast<size_t>(length));
    glGetShaderInfoLog(shader, length, nullptr, text.data());
    errors.assign(text.data());
  }
  glDeleteShader(shader);
  return 0;
}

OsrRendererD3D11::OsrRendererD3D11(HWND window, int width, int height, bool transparent)
    : OsrRenderer(transparent), window_(window) {
  width_ = width;
  height_ = height;
}

OsrRendererD3D11::~OsrRendererD3D11() {
  OsrRendererD3D11::uninitialize();
}

bool OsrRendererD3D11::start() {
  return initialize();
}

void OsrRendererD3D11::stop() {
  uninitialize();
}

bool OsrRendererD3D11::isDeviceLost(HRESULT result) {
  return result == kDeviceRemoved || result == kDeviceHung || result == kDeviceReset ||
         result == kDriverInternalError;
}

bool OsrRendererD3D11::initialize() {
  if (!createDeviceAndSwapchain()) {
    LOG(ERROR) << "createDeviceAndSwapchain() FAILED";
    return false;
  }
  bool ok = false;
  {
    platform::GlesDevice::Scope scope(*device_);
    if (!scope.ok() || !createShaderResource())
      LOG(ERROR) << "createShaderResource() FAILED";
    else if (!createSampler())
      LOG(ERROR) << "createSampler() FAILED";
    else if (!createBlender())
      LOG(ERROR) << "createBlender() FAILED";
    else if (!createRenderTargetView())
      LOG(ERROR) << "createRenderTargetView() FAILED";
    else
      ok = true;
    if (ok) bindPipelineState();
  }
  if (!ok) {
    uninitialize();
    return false;
  }
  LOG(INFO) << "OsrRendererD3D11 initialized successfully";
  return true;
}

bool OsrRendererD3D11::createDeviceAndSwapchain() {
  device_ = platform::GlesDevice::instance();
  if (!device_) return false;
  // A swap chain of size 0 takes the window's client size, as DXGI does.
  int width = width_, height = height_;
  RECT client;
  if ((width <= 0 || height <= 0) && GetClientRect(window_, &client)) {
    width = client.right - client.left;
    height = client.bottom - client.top;
  }
  swapChain_ = platform::WindowSurface::create(
      window_, width, height,
      transparent_ ? platform::SurfaceAlpha::kPremultiplied : platform::SurfaceAlpha::kIgnore);
  return swapChain_ != nullptr;
}

bool OsrRendererD3D11::createShaderResource() {
  std::string errors;
  vertexShader_ = compileShader(GL_VERTEX_SHADER, kQuadVertexShader, errors);
  if (!vertexShader_) {
    LOG(ERROR) << "Vertex shader compilation failed: " << errors;
    return false;
  }
  glGenVertexArrays(1, &inputLayout_);
  if (!inputLayout_) return false;
  glBindVertexArray(inputLayout_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glBindVertexArray(0);
  pixelShader_ = compileShader(GL_FRAGMENT_SHADER, kQuadPixelShader, errors);
  if (!pixelShader_) {
    LOG(ERROR) << "Pixel shader compilation failed: " << errors;
    return false;
  }
  program_ = glCreateProgram();
  glAttachShader(program_, vertexShader_);
  glAttachShader(program_, pixelShader_);
  glLinkProgram(program_);
  GLint linked = GL_FALSE;
  glGetProgramiv(program_, GL_LINK_STATUS, &linked);
  if (!linked) return false;
  glUseProgram(program_);
  glUniform1i(glGetUniformLocation(program_, "tex0"), 0);
  glUseProgram(0);

  if (width_ > 0 && height_ > 0) {
    // A transparent view starts fully transparent; an opaque one with undefined pixels.
    std::vector<uint8_t> zeros;
    if (transparent_) zeros.assign(static_cast<size_t>(width_) * height_ * 4, 0);
    GLenum error = GL_NO_ERROR;
    GLuint texture = createPaintTexture(width_, height_, transparent_ ? zeros.data() : nullptr, error);
    if (!texture) return false;
    std::lock_guard<std::mutex> lock(textureLock_);
    paintTexture_ = texture;
    paintWidth_ = width_;
    paintHeight_ = height_;
  }
  return true;
}

GLuint OsrRendererD3D11::createPaintTexture(int width, int height, const void* pixels, GLenum& error) {
  glGetError();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  error = glGetError();
  if (error != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  return texture;
}

bool OsrRendererD3D11::createSampler() {
  glGenSamplers(1, &sampler_);
  if (!sampler_) return false;
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  glSamplerParameterf(sampler_, GL_TEXTURE_MIN_LOD, 0.0f);
  glSamplerParameterf(sampler_, GL_TEXTURE_MAX_LOD, FLT_MAX);
  return glGetError() == GL_NO_ERROR;
}

bool OsrRendererD3D11::createBlender() {
  // Premultiplied frames of a transparent view add their colour as it is; an opaque view's
  // frames are weighted by their alpha.
  blendState_ = std::make_unique<BlendState>(
      BlendState{transparent_ ? static_cast<GLenum>(GL_ONE) : static_cast<GLenum>(GL_SRC_ALPHA),
                 GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA});
  return true;
}

bool OsrRendererD3D11::createRenderTargetView() {
  renderTargetView_ = swapChain_ && swapChain_->backFramebuffer() != 0;
  return renderTargetView_;
}

void OsrRendererD3D11::bindPipeline() {
  glBindVertexArray(inputLayout_);
  glUseProgram(program_);
  glBindSampler(0, sampler_);
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glBlendFuncSeparate(blendState_->sourceColor, blendState_->destinationColor, blendState_->sourceAlpha,
                      blendState_->destinationAlpha);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
}

void OsrRendererD3D11::bindPipelineState() {
  if (!program_ || !blendState_ || !renderTargetView_) return;
  bindPipeline();
  glBindFramebuffer(GL_FRAMEBUFFER, swapChain_->backFramebuffer());
  int width = 0, height = 0;
  getSize(width, height);
  glViewport(0, 0, width, height);
  glDepthRangef(0.0f, 1.0f);
}

bool OsrRendererD3D11::createQuadVertexBuffer(float left, float top, float width, float height,
                                              GLuint& buffer) {
  const float right = left + width;
  const float bottom = top + height;
  const float vertices[] = {left, top,    0, 0, 0, right, top, 0, 1, 0, left,  bottom, 0, 0, 1,
                            left, bottom, 0, 0, 1, right, top, 0, 1, 0, right, bottom, 0, 1, 1};
  static_assert(sizeof(vertices) == kQuadBytes);
  glGetError();
  buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, kQuadBytes, vertices, GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteBuffers(1, &buffer);
    buffer = 0;
  }
  return buffer != 0;
}

void OsrRendererD3D11::updateBounds(int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  std::lock_guard<std::mutex> lock(resizeLock_);
  x_ = x;
  y_ = y;
  pendingWidth_ = width;
  pendingHeight_ = height;
  resizePending_ = true;
}

void OsrRendererD3D11::getSize(int& width, int& height) {
  std::lock_guard<std::mutex> lock(resizeLock_);
  width = width_;
  height = height_;
}

void OsrRendererD3D11::requestResize(int width, int height) {
  std::lock_guard<std::mutex> lock(resizeLock_);
  if (resizePending_) return;
  pendingWidth_ = width;
  pendingHeight_ = height;
  resizePending_ = true;
}

bool OsrRendererD3D11::reinitialize() {
  uninitialize();
  return initialize();
}

int OsrRendererD3D11::applyPendingResize() {
  int newWidth = 0, newHeight = 0, oldWidth = 0, oldHeight = 0;
  {
    std::lock_guard<std::mutex> lock(resizeLock_);
    if (!resizePending_) return kResizeNone;
    newWidth = pendingWidth_;
    newHeight = pendingHeight_;
    oldWidth = width_;
    oldHeight = height_;
    resizePending_ = false;
  }
  const bool complete = swapChain_ && device_;
  if (newWidth == oldWidth && newHeight == oldHeight) {
    if (complete && renderTargetView_) return kResizeNone;
  } else if (complete) {
    // Resize the buffers in place; any failure falls through to a rebuild.
    platform::GlesDevice::Scope scope(*device_);
    renderTargetView_ = false;
    HRESULT hr = scope.ok() ? swapChain_->resize(newWidth, newHeight) : E_FAIL;
    if (hr != S_OK) {
      LOG(ERROR) << "OsrRendererD3D11::applyPendingResize: ResizeBuffers FAILED hr=0x"
                 << Hex{static_cast<uint32_t>(hr)};
    } else {
      {
        std::lock_guard<std::mutex> lock(resizeLock_);
        width_ = newWidth;
        height_ = newHeight;
      }
      if (createRenderTargetView()) {
        bindPipelineState();
        return kResizeApplied;
      }
      LOG(ERROR) << "OsrRendererD3D11::applyPendingResize: createRenderTargetView FAILED";
    }
  }
  {
    std::lock_guard<std::mutex> lock(resizeLock_);
    width_ = newWidth;
    height_ = newHeight;
  }
  uninitialize();
  if (initialize()) return kResizeApplied;
  std::lock_guard<std::mutex> lock(resizeLock_);
  width_ = oldWidth;
  height_ = oldHeight;
  if (!resizePending_) {
    pendingWidth_ = newWidth;
    pendingHeight_ = newHeight;
    resizePending_ = true;
  }
  return kResizeFailed;
}

void OsrRendererD3D11::onPaint(cef_paint_element_type_t type, const CefRenderHandler::RectList& dirtyRects,
                               const void* buffer, int width, int height) {
  if (!device_) {
    LOG(ERROR) << "onPaint() FAILED - device or context is null";
    return;
  }
  if (type != PET_VIEW || !buffer || width <= 0 || height <= 0) return;
  platform::GlesDevice::Scope scope(*device_);
  if (!scope.ok()) {
    LOG(ERROR) << "onPaint() FAILED - device or context is null";
    return;
  }
  GLuint texture = 0;
  {
    std::lock_guard<std::mutex> lock(textureLock_);
    if (paintTexture_ && (paintWidth_ != width || paintHeight_ != height)) {
      glDeleteTextures(1, &paintTexture_);
      paintTexture_ = 0;
    }
    texture = paintTexture_;
  }
  if (!texture) {
    GLenum error = GL_NO_ERROR;
    texture = createPaintTexture(width, height, nullptr, error);
    if (!texture) {
      LOG(ERROR) << "onPaint() CreateTexture2D FAILED hr=0x" << Hex{error};
      return;
    }
    std::lock_guard<std::mutex> lock(textureLock_);
    if (paintTexture_) glDeleteTextures(1, &paintTexture_);
    paintTexture_ = texture;
    paintWidth_ = width;
    paintHeight_ = height;
  }
  // CEF gives dirty rectangles inside the buffer; any part outside it is cut off rather than
  // read past the buffer's end.
  const auto* pixels = static_cast<const uint8_t*>(buffer);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, width);
  for (const CefRect& dirty : dirtyRects) {
    const int64_t left = std::max<int64_t>(dirty.x, 0);
    const int64_t top = std::max<int64_t>(dirty.y, 0);
    const int64_t right = std::min<int64_t>(static_cast<int64_t>(dirty.x) + dirty.width, width);
    const int64_t bottom = std::min<int64_t>(static_cast<int64_t>(dirty.y) + dirty.height, height);
    if (right <= left || bottom <= top) continue;
    glTexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(left), static_cast<GLint>(top),
                    static_cast<GLsizei>(right - left), static_cast<GLsizei>(bottom - top), GL_BGRA_EXT,
                    GL_UNSIGNED_BYTE, pixels + (top * width + left) * 4);
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void OsrRendererD3D11::onAcceleratedPaint(cef_paint_element_type_t type,
                                          const CefRenderHandler::RectList& dirtyRects,
                                          const CefAcceleratedPaintInfo& info) {
  if (!device_) {
    LOG(ERROR) << "onAcceleratedPaint() FAILED - device or context is null";
    return;
  }
  if (type != PET_VIEW) return;
  void* handle = info.shared_texture_handle;
  if (!handle) return;
  {
    std::lock_guard<std::mutex> lock(textureLock_);
    if (handle == sharedHandle_ && sharedTexture_) return;  // the same texture holds the new frame
  }
  platform::GlesDevice::Scope scope(*device_);
  if (!scope.ok()) {
    LOG(ERROR) << "onAcceleratedPaint() FAILED - device or context is null";
    return;
  }
  // The shared handle is an EGLImage of the sharer's texture on the same display.
  static const auto imageTargetTexture = hasExtension("GL_OES_EGL_image")
                                             ? reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
                                                   eglGetProcAddress("glEGLImageTargetTexture2DOES"))
                                             : nullptr;
  if (!imageTargetTexture) {
    LOG(ERROR) << "onAcceleratedPaint() QueryInterface ID3D11Device1 FAILED hr=0x"
               << Hex{GL_INVALID_OPERATION};
    return;
  }
  glGetError();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  imageTargetTexture(GL_TEXTURE_2D, static_cast<GLeglImageOES>(handle));
  GLenum error = glGetError();
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  glBindTexture(GL_TEXTURE_2D, 0);
  if (error != GL_NO_ERROR || width <= 0 || height <= 0) {
    LOG(ERROR) << "onAcceleratedPaint() OpenSharedResource1 FAILED hr=0x"
               << Hex{error != GL_NO_ERROR ? error : static_cast<GLenum>(GL_INVALID_VALUE)};
    glDeleteTextures(1, &texture);
    return;
  }
  int currentWidth = 0, currentHeight = 0;
  getSize(currentWidth, currentHeight);
  std::lock_guard<std::mutex> lock(textureLock_);
  // While a shared texture is shown, one of a stale size (more than 2 pixels off, during a
  // resize) is dropped; the first is taken whatever its size.
  if (sharedTexture_ && (std::abs(width - currentWidth) > 2 || std::abs(height - currentHeight) > 2)) {
    glDeleteTextures(1, &texture);
    return;
  }
  if (sharedTexture_) glDeleteTextures(1, &sharedTexture_);
  sharedTexture_ = texture;
  sharedHandle_ = handle;
}

void OsrRendererD3D11::render() {
  if (applyPendingResize() == kResizeFailed) return;
  if (!device_ || !renderTargetView_ || !swapChain_) return;
  {
    platform::GlesDevice::Scope scope(*device_);
    if (!scope.ok()) return;
    int width = 0, height = 0;
    getSize(width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, swapChain_->backFramebuffer());
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, transparent_ ? 0.0f : 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    drawPaintedFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  // The cleared buffer is presented even when nothing was drawn.
  HRESULT hr = swapChain_->present();
  if (hr != S_OK) LOG(ERROR) << "render() Present FAILED hr=0x" << Hex{static_cast<uint32_t>(hr)};
}

bool OsrRendererD3D11::drawPaintedFrame() {
  GLuint view = 0;
  {
    std::lock_guard<std::mutex> lock(textureLock_);
    view = sharedTexture_ ? sharedTexture_ : paintTexture_;
  }
  // Drawing and the texture's replacement share the one context (and the device scope that
  // holds it), so the view cannot be deleted under the draw.
  if (view && !vertexBuffer_) createQuadVertexBuffer(-1.0f, 1.0f, 2.0f, -2.0f, vertexBuffer_);
  if (!view || !vertexBuffer_) return false;
  bindPipeline();
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kVertexStride, reinterpret_cast<const void*>(0));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kVertexStride,
                        reinterpret_cast<const void*>(3 * sizeof(float)));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, view);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glBindSampler(0, 0);
  glDisable(GL_BLEND);
  return true;
}

void OsrRendererD3D11::uninitialize() {
  // GL objects exist only once the device was taken.
  if (platform::GlesDevice* device = device_) {
    platform::GlesDevice::Scope scope(*device);
    {
      std::lock_guard<std::mutex> lock(textureLock_);
      if (scope.ok()) {
        glDeleteTextures(1, &sharedTexture_);
        glDeleteBuffers(1, &vertexBuffer_);
        glDeleteTextures(1, &paintTexture_);
      }
      sharedTexture_ = 0;
      sharedHandle_ = nullptr;
      vertexBuffer_ = 0;
      paintTexture_ = 0;
      paintWidth_ = paintHeight_ = 0;
    }
    if (scope.ok()) {
      glDeleteSamplers(1, &sampler_);
      glDeleteProgram(program_);
      glDeleteShader(pixelShader_);
      glDeleteShader(vertexShader_);
      glDeleteVertexArrays(1, &inputLayout_);
    }
  }
  renderTargetView_ = false;
  blendState_.reset();
  sampler_ = 0;
  program_ = 0;
  pixelShader_ = 0;
  vertexShader_ = 0;
  inputLayout_ = 0;
  swapChain_.reset();
  device_ = nullptr;
}

}  // namespace cefview
