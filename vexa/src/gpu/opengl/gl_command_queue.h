#pragma once

#include <GLES3/gl32.h>

#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/opengl/gl_resource.h"

namespace vexa {

class GLSemaphore final : public Semaphore, public GLResource {
 public:
  explicit GLSemaphore(GLsync sync) : sync_(sync) {}

  GLsync sync() const { return sync_; }
  // The sync then belongs to whoever took it; releasing the semaphore leaves it alone.
  void clearSync() { sync_ = nullptr; }
  BackendSemaphore getBackendSemaphore() const override;

 protected:
  void onReleaseGPU(GLGPU* gpu) override;

 private:
  GLsync sync_ = nullptr;
};

class GLCommandQueue final : public CommandQueue {
 public:
  explicit GLCommandQueue(GLGPU* gpu) : gpu_(gpu) {}

  void writeBuffer(std::shared_ptr<GPUBuffer> buffer, size_t offset, const void* data, size_t size) override;
  void writeTexture(std::shared_ptr<GPUTexture> texture, const Rect& rect, const void* pixels,
                    size_t rowBytes) override;
  void submit(std::shared_ptr<CommandBuffer> commandBuffer) override;
  std::shared_ptr<Semaphore> insertSemaphore() override;
  void waitSemaphore(std::shared_ptr<Semaphore> semaphore) override;
  void waitUntilCompleted() override;
  int64_t completedTime() const override { return completedTime_; }

 private:
  GLGPU* gpu_ = nullptr;
  int64_t completedTime_ = 0;
  int64_t submittedTime_ = 0;
};

}  // namespace vexa
