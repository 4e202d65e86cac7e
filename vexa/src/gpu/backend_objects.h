#pragma once

#include <cstdint>
#include <cstring>

#include "vexa/src/gpu/gpu_caps.h"
#include "vexa/src/gpu/pixel_format.h"

namespace vexa {

struct GLTextureInfo {
  uint32_t id = 0;
  uint32_t target = 0x0DE1;  // GL_TEXTURE_2D
  uint32_t format = 0x8058;  // GL_RGBA8
};

struct GLFrameBufferInfo {
  uint32_t id = 0;
  uint32_t format = 0x8058;  // GL_RGBA8
};

struct GLSyncInfo {
  void* sync = nullptr;
};

// The payload of a Metal, Vulkan or Direct3D object: its handle and that API's format value.
struct NativeObjectInfo {
  void* handle = nullptr;
  uint32_t format = 0;
};

// The pixel format an API's own format value stands for.
PixelFormat PixelFormatFromBackend(Backend backend, uint32_t format);

// What a texture and a framebuffer description share: backend, size and the backend's payload.
// An invalid description (a side not above 0) copies as width 0 and height 0 and nothing else.
template <typename GLInfo>
class BackendSurfaceDescription {
 public:
  BackendSurfaceDescription() = default;
  BackendSurfaceDescription(const GLInfo& info, int width, int height)
      : backend_(Backend::OpenGL), width_(width), height_(height) {
    payload_.gl = info;
  }
  BackendSurfaceDescription(Backend backend, const NativeObjectInfo& info, int width, int height)
      : backend_(backend), width_(width), height_(height) {
    payload_.native = info;
  }
  BackendSurfaceDescription(const BackendSurfaceDescription& other) { *this = other; }
  BackendSurfaceDescription& operator=(const BackendSurfaceDescription& other) {
    if (!other.isValid()) {
      width_ = 0;
      height_ = 0;
      return *this;
    }
    backend_ = other.backend_;
    width_ = other.width_;
    height_ = other.height_;
    std::memcpy(&payload_, &other.payload_, PayloadSize(backend_));
    return *this;
  }

  bool isValid() const { return width_ > 0 && height_ > 0; }
  Backend backend() const { return backend_; }
  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const {
    if (!isValid()) return PixelFormat::Unknown;
    if (backend_ == Backend::OpenGL) return PixelFormatFromBackend(backend_, payload_.gl.format);
    uint32_t value = payload_.native.format;
    if (backend_ == Backend::WebGPU) std::memcpy(&value, payload_.webgpu + 16, sizeof(value));
    return PixelFormatFromBackend(backend_, value);
  }

 protected:
  // True only for a valid OpenGL description; otherwise info is left unchanged.
  bool getGLInfo(GLInfo* info) const {
    if (!isValid() || backend_ != Backend::OpenGL) return false;
    *info = payload_.gl;
    return true;
  }

 private:
  // Bytes of payload each backend carries.
  static size_t PayloadSize(Backend backend) {
    switch (backend) {
      case Backend::OpenGL:
        return sizeof(GLInfo);
      case Backend::Metal:
      case Backend::Vulkan:
      case Backend::Direct3D:
        return 16;
      case Backend::WebGPU:
        return 24;
      default:
        return 0;
    }
  }

  Backend backend_ = Backend::None;
  int width_ = 0;
  int height_ = 0;
  union {
    GLInfo gl;
    NativeObjectInfo native;
    uint8_t webgpu[24];
  } payload_ = {};
};

// A texture the application made itself, described for the backend that made it.
class BackendTexture : public BackendSurfaceDescription<GLTextureInfo> {
 public:
  using BackendSurfaceDescription::BackendSurfaceDescription;
  bool getGLTextureInfo(GLTextureInfo* info) const { return getGLInfo(info); }
};

class BackendRenderTarget : public BackendSurfaceDescription<GLFrameBufferInfo> {
 public:
  using BackendSurfaceDescription::BackendSurfaceDescription;
  bool getGLFramebufferInfo(GLFrameBufferInfo* info) const { return getGLInfo(info); }
};

class BackendSemaphore {
 public:
  BackendSemaphore() = default;
  explicit BackendSemaphore(const GLSyncInfo& info) : backend_(Backend::OpenGL) { payload_.gl = info; }

  Backend backend() const { return backend_; }
  // True only for an OpenGL semaphore whose sync object is set.
  bool getGLSync(GLSyncInfo* info) const;

 private:
  Backend backend_ = Backend::None;
  union {
    GLSyncInfo gl;
    NativeObjectInfo native;
  } payload_ = {};
};

}  // namespace vexa
