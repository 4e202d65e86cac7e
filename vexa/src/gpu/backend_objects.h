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

// A texture the application made itself, described for the backend that made it.
class BackendTexture {
 public:
  BackendTexture() = default;
  BackendTexture(const GLTextureInfo& info, int width, int height);
  BackendTexture(Backend backend, const NativeObjectInfo& info, int width, int height);
  BackendTexture(const BackendTexture& other) { *this = other; }
  BackendTexture& operator=(const BackendTexture& other);

  bool isValid() const { return width_ > 0 && height_ > 0; }
  Backend backend() const { return backend_; }
  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const;
  // True only for a valid OpenGL texture; otherwise info is left unchanged.
  bool getGLTextureInfo(GLTextureInfo* info) const;

 private:
  Backend backend_ = Backend::None;
  int width_ = 0;
  int height_ = 0;
  union {
    GLTextureInfo gl;
    NativeObjectInfo native;
    uint8_t webgpu[24];
  } payload_ = {};
};

class BackendRenderTarget {
 public:
  BackendRenderTarget() = default;
  BackendRenderTarget(const GLFrameBufferInfo& info, int width, int height);
  BackendRenderTarget(const BackendRenderTarget& other) { *this = other; }
  BackendRenderTarget& operator=(const BackendRenderTarget& other);

  bool isValid() const { return width_ > 0 && height_ > 0; }
  Backend backend() const { return backend_; }
  int width() const { return width_; }
  int height() const { return height_; }
  PixelFormat format() const;
  bool getGLFramebufferInfo(GLFrameBufferInfo* info) const;

 private:
  Backend backend_ = Backend::None;
  int width_ = 0;
  int height_ = 0;
  union {
    GLFrameBufferInfo gl;
    NativeObjectInfo native;
    uint8_t webgpu[24];
  } payload_ = {};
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

// The pixel format an API's own format value stands for.
PixelFormat PixelFormatFromBackend(Backend backend, uint32_t format);

}  // namespace vexa
