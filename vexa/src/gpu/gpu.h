#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/gpu/backend_objects.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/gpu_caps.h"
#include "vexa/src/gpu/gpu_resource.h"
#include "vexa/src/gpu/render_pipeline_descriptor.h"

namespace vexa {

// The factory of every GPU object and the owner of the command queue. Used only on the thread
// that holds the device lock.
class GPU {
 public:
  virtual ~GPU() = default;

  virtual const GPUInfo* info() const = 0;
  virtual const GPUFeatures* features() const = 0;
  virtual const GPULimits* limits() const = 0;
  virtual CommandQueue* queue() const = 0;
  virtual std::shared_ptr<GPUBuffer> createBuffer(size_t size, uint32_t usage) = 0;
  virtual bool isFormatRenderable(PixelFormat format) const = 0;
  virtual int getSampleCount(int requestedCount, PixelFormat format) const = 0;
  virtual std::shared_ptr<GPUTexture> createTexture(const TextureDescriptor& descriptor) = 0;
  // One texture per plane.
  virtual std::vector<std::shared_ptr<GPUTexture>> importHardwareBuffer(HardwareBufferRef hardwareBuffer,
                                                                        uint32_t usage) = 0;
  virtual std::shared_ptr<GPUTexture> importExternalTexture(const BackendTexture& backendTexture,
                                                            uint32_t usage, bool adopted) = 0;
  virtual std::shared_ptr<GPUTexture> importBackendRenderTarget(const BackendRenderTarget& renderTarget) = 0;
  virtual std::shared_ptr<Semaphore> importBackendSemaphore(const BackendSemaphore& semaphore) = 0;
  virtual BackendSemaphore stealBackendSemaphore(std::shared_ptr<Semaphore> semaphore) = 0;
  virtual std::shared_ptr<Sampler> createSampler(const SamplerDescriptor& descriptor) = 0;
  virtual std::shared_ptr<ShaderModule> createShaderModule(const ShaderModuleDescriptor& descriptor) = 0;
  virtual std::shared_ptr<RenderPipeline> createRenderPipeline(
      const RenderPipelineDescriptor& descriptor) = 0;
  virtual std::shared_ptr<CommandEncoder> createCommandEncoder() = 0;
};

}  // namespace vexa
