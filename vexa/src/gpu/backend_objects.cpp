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

bool BackendSemaphore::getGLSync(GLSyncInfo* info) const {
  if (backend_ != Backend::OpenGL || payload_.gl.sync == nullptr) return false;
  *info = payload_.gl;
  return true;
}

}  // namespace vexa
