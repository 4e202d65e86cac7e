#pragma once

#include <EGL/egl.h>

#include <iterator>
#include <list>
#include <memory>

#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/opengl/gl_command_queue.h"
#include "vexa/src/gpu/opengl/gl_interface.h"
#include "vexa/src/gpu/opengl/gl_resource.h"
#include "vexa/src/gpu/opengl/gl_state.h"

namespace vexa {

class GLGPU : public GPU {
 public:
  explicit GLGPU(std::shared_ptr<GLInterface> interface);
  ~GLGPU() override;

  const GLFunctions* functions() const { return interface_->functions(); }
  const GLCaps* caps() const { return interface_->caps(); }
  GLState* state() const { return state_.get(); }
  const std::shared_ptr<GLInterface>& interface() const { return interface_; }

  const GPUInfo* info() const override { return &caps()->info; }
  const GPUFeatures* features() const override { return &caps()->features; }
  const GPULimits* limits() const override { return &caps()->limits; }
  CommandQueue* queue() const override { return commandQueue_.get(); }
  std::shared_ptr<GPUBuffer> createBuffer(size_t size, uint32_t usage) override;
  bool isFormatRenderable(PixelFormat format) const override { return caps()->isFormatRenderable(format); }
  int getSampleCount(int requestedCount, PixelFormat format) const override {
    return caps()->getSampleCount(requestedCount, format);
  }
  std::shared_ptr<GPUTexture> createTexture(const TextureDescriptor& descriptor) override;
  std::shared_ptr<GPUTexture> importExternalTexture(const BackendTexture& backendTexture, uint32_t usage,
                                                    bool adopted) override;
  std::shared_ptr<GPUTexture> importBackendRenderTarget(const BackendRenderTarget& renderTarget) override;
  std::shared_ptr<Semaphore> importBackendSemaphore(const BackendSemaphore& semaphore) override;
  BackendSemaphore stealBackendSemaphore(std::shared_ptr<Semaphore> semaphore) override;
  std::shared_ptr<Sampler> createSampler(const SamplerDescriptor& descriptor) override;
  std::shared_ptr<ShaderModule> createShaderModule(const ShaderModuleDescriptor& descriptor) override;
  std::shared_ptr<RenderPipeline> createRenderPipeline(const RenderPipelineDescriptor& descriptor) override;
  std::shared_ptr<CommandEncoder> createCommandEncoder() override;

  // Adds a new GL object to the tracked list and hands it out through the return queue.
  template <typename T>
  std::shared_ptr<T> makeResource(T* object) {
    resources_.push_back(object);
    static_cast<GLResource*>(object)->position_ = std::prev(resources_.end());
    return returnQueue_->wrap(object);
  }
  // Deletes the GL names of objects whose last user let go (on any thread) and frees them.
  void processUnreferencedResources();
  // Forgets every tracked object, deleting its GL names first when releaseGPU is true.
  void releaseAll(bool releaseGPU);

 private:
  std::shared_ptr<GLState> state_;
  std::shared_ptr<GLInterface> interface_;
  std::unique_ptr<GLCommandQueue> commandQueue_;
  std::list<GLResource*> resources_;
  std::shared_ptr<ReleasedResourceQueue> returnQueue_;
};

// The GPU of an EGL device. It imports no hardware buffer.
class EGLGPU final : public GLGPU {
 public:
  EGLGPU(std::shared_ptr<GLInterface> interface, EGLDisplay display)
      : GLGPU(std::move(interface)), display_(display) {}

  EGLDisplay display() const { return display_; }
  std::vector<std::shared_ptr<GPUTexture>> importHardwareBuffer(HardwareBufferRef, uint32_t) override {
    return {};
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
};

}  // namespace vexa
