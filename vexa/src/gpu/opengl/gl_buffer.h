#pragma once

#include <GLES3/gl32.h>

#include <memory>

#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/opengl/gl_resource.h"

namespace vexa {

class GLInterface;

// The GL binding target of a buffer usage; 0 when the usage has none.
GLenum GLBufferTarget(uint32_t usage);

class GLBuffer final : public GPUBuffer, public GLResource {
 public:
  GLBuffer(std::shared_ptr<GLInterface> interface, GLuint bufferID, size_t size, uint32_t usage);

  GLuint bufferID() const { return bufferID_; }

  bool isReady() const override;
  void* map(size_t offset = 0, size_t size = SIZE_MAX) override;
  void unmap() override;
  void insertReadbackFence() override;

 protected:
  void onReleaseGPU(GLGPU* gpu) override;

 private:
  std::shared_ptr<GLInterface> interface_;
  GLuint bufferID_ = 0;
  GLsync readbackFence_ = nullptr;
  bool mapped_ = false;
};

}  // namespace vexa
