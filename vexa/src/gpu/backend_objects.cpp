#include "vexa/src/gpu/backend_objects.h"

namespace vexa {

PixelFormat PixelFormatFromBackend(Backend backend, uint32_t format) {
  struct Row {
    PixelFormat format;
    uint32_t values[4];
  };
  auto find = [format](const Row* rows, size_t count, PixelFormat fallback) {
    for (size_t i = 0; i < count; ++i) {
      for (uint32_t value : rows[i].values) {
        if (value != 0 && value == format) return rows[i].format;
      }
    }
    return fallback;
  };
  switch (backend) {
    case Backend::OpenGL: {
      static const Row rows[] = {{PixelFormat::ALPHA_8, {0x1903, 0x1906, 0x803C, 0x8229}},
                                 {PixelFormat::GRAY_8, {0x1909, 0x8040}},
                                 {PixelFormat::RG_88, {0x8227, 0x822B}},
                                 {PixelFormat::BGRA_8888, {0x80E1, 0x93A1}}};
      return find(rows, 4, PixelFormat::RGBA_8888);
    }
    case Backend::Metal: {
      static const Row rows[] = {{PixelFormat::ALPHA_8, {10}},
                                 {PixelFormat::RG_88, {30}},
                                 {PixelFormat::BGRA_8888, {80, 81}},
                                 {PixelFormat::DEPTH24_STENCIL8, {255, 260}}};
      return find(rows, 4, PixelFormat::RGBA_8888);
    }
    case Backend::Vulkan: {
      static const Row rows[] = {{PixelFormat::ALPHA_8, {9}},
                                 {PixelFormat::RG_88, {16}},
                                 {PixelFormat::RGBA_8888, {37, 43}},
                                 {PixelFormat::BGRA_8888, {44, 50}},
                                 {PixelFormat::DEPTH24_STENCIL8, {129, 130}}};
      return find(rows, 5, PixelFormat::Unknown);
    }
    case Backend::WebGPU: {
      static const Row rows[] = {{PixelFormat::ALPHA_8, {1}},
                                 {PixelFormat::RG_88, {8}},
                                 {PixelFormat::BGRA_8888, {23, 24}},
                                 {PixelFormat::DEPTH24_STENCIL8, {41, 43}}};
      return find(rows, 4, PixelFormat::RGBA_8888);
    }
    case Backend::Direct3D: {
      static const Row rows[] = {{PixelFormat::ALPHA_8, {61, 65}},
                                 {PixelFormat::RG_88, {49}},
                                 {PixelFormat::RGBA_8888, {28, 29}},
                                 {PixelFormat::BGRA_8888, {87, 91}},
                                 {PixelFormat::DEPTH24_STENCIL8, {20, 45}}};
      return find(rows, 5, PixelFormat::Unknown);
    }
    default:
      return PixelFormat::Unknown;
  }
}

namespace {

// Bytes of payload each backend carries.
size_t PayloadSize(Backend backend) {
  switch (backend) {
    case Backend::OpenGL:
      return 12;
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

template <typename Payload>
uint32_t NativeFormat(Backend backend, const Payload& payload) {
  if (backend == Backend::WebGPU) {
    uint32_t value = 0;
    std::memcpy(&value, payload.webgpu + 16, sizeof(value));
    return value;
  }
  return payload.native.format;
}

}  // namespace

BackendTexture::BackendTexture(const GLTextureInfo& info, int width, int height)
    : backend_(Backend::OpenGL), width_(width), height_(height) {
  payload_.gl = info;
}

BackendTexture::BackendTexture(Backend backend, const NativeObjectInfo& info, int width, int height)
    : backend_(backend), width_(width), height_(height) {
  payload_.native = info;
}

BackendTexture& BackendTexture::operator=(const BackendTexture& other) {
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

PixelFormat BackendTexture::format() const {
  if (!isValid()) return PixelFormat::Unknown;
  if (backend_ == Backend::OpenGL) return PixelFormatFromBackend(backend_, payload_.gl.format);
  return PixelFormatFromBackend(backend_, NativeFormat(backend_, payload_));
}

bool BackendTexture::getGLTextureInfo(GLTextureInfo* info) const {
  if (!isValid() || backend_ != Backend::OpenGL) return false;
  *info = payload_.gl;
  return true;
}

BackendRenderTarget::BackendRenderTarget(const GLFrameBufferInfo& info, int width, int height)
    : backend_(Backend::OpenGL), width_(width), height_(height) {
  payload_.gl = info;
}

BackendRenderTarget& BackendRenderTarget::operator=(const BackendRenderTarget& other) {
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

PixelFormat BackendRenderTarget::format() const {
  if (!isValid()) return PixelFormat::Unknown;
  if (backend_ == Backend::OpenGL) return PixelFormatFromBackend(backend_, payload_.gl.format);
  return PixelFormatFromBackend(backend_, NativeFormat(backend_, payload_));
}

bool BackendRenderTarget::getGLFramebufferInfo(GLFrameBufferInfo* info) const {
  if (!isValid() || backend_ != Backend::OpenGL) return false;
  *info = payload_.gl;
  return true;
}

bool BackendSemaphore::getGLSync(GLSyncInfo* info) const {
  if (backend_ != Backend::OpenGL || payload_.gl.sync == nullptr) return false;
  *info = payload_.gl;
  return true;
}

}  // namespace vexa
