#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/opengl/gl_device.h"
#include "vexa/src/gpu/opengl/gl_gpu.h"

namespace vexa {

// The one surfaceless device of the test process (a program build costs milliseconds, so every
// GPU test of a process shares it).
std::shared_ptr<GLDevice> TestDevice();

// Holds the test device locked for a scope.
class ScopedTestContext {
 public:
  ScopedTestContext() : device_(TestDevice()), context_(device_ ? device_->lockContext() : nullptr) {}
  ~ScopedTestContext() {
    if (context_ != nullptr) device_->unlock();
  }
  ScopedTestContext(const ScopedTestContext&) = delete;
  ScopedTestContext& operator=(const ScopedTestContext&) = delete;

  Context* context() const { return context_; }
  GLGPU* gpu() const { return static_cast<GLGPU*>(context_->gpu()); }
  const GLFunctions* gl() const { return gpu()->functions(); }

 private:
  std::shared_ptr<GLDevice> device_;
  Context* context_ = nullptr;
};

}  // namespace vexa

namespace vexa {

// The pixels of a colour texture read straight with glReadPixels, tightly packed rows in the
// texture's own byte order (RGBA or BGRA; one byte for ALPHA_8). Empty on failure.
std::vector<uint8_t> ReadPixelsDirect(ScopedTestContext& scope, GPUTexture* texture);

// The RGBA pixel at (0, 0) of one mip level of a 2D texture.
std::array<uint8_t, 4> ReadLevelPixel(ScopedTestContext& scope, GPUTexture* texture, int level);

// A GL_RGBA8 texture made straight with GL, as an application would; the caller deletes it.
GLuint MakeRawGLTexture(ScopedTestContext& scope, int width, int height);

}  // namespace vexa
