#pragma once

#include <vector>

#include "vexa/src/gpu/command_encoder.h"

namespace vexa {

class GLGPU;
class GLRenderPipeline;

// Binds the colour framebuffer, attaches the depth-stencil buffer and clears at begin; records
// bindings and sends them through the pipeline right before each draw; resolves at the end.
class GLRenderPass final : public RenderPass {
 public:
  GLRenderPass(GLGPU* gpu, const RenderPassDescriptor& descriptor) : RenderPass(descriptor), gpu_(gpu) {}

  bool begin();

  GPU* gpu() const override;
  void setViewport(int x, int y, int width, int height) override;
  void setScissorRect(int x, int y, int width, int height) override;
  void setPipeline(std::shared_ptr<RenderPipeline> pipeline) override;
  void setUniformBuffer(uint32_t binding, std::shared_ptr<GPUBuffer> buffer, size_t offset,
                        size_t size) override;
  void setTexture(uint32_t binding, std::shared_ptr<GPUTexture> texture,
                  std::shared_ptr<Sampler> sampler) override;
  void setVertexBuffer(uint32_t slot, std::shared_ptr<GPUBuffer> buffer, size_t offset = 0) override;
  void setIndexBuffer(std::shared_ptr<GPUBuffer> buffer, IndexFormat format = IndexFormat::UInt16) override;
  void setStencilReference(uint32_t reference) override;
  void draw(PrimitiveType primitiveType, uint32_t vertexCount, uint32_t instanceCount = 1,
            uint32_t firstVertex = 0) override;
  void drawIndexed(PrimitiveType primitiveType, uint32_t indexCount, uint32_t instanceCount = 1,
                   uint32_t firstIndex = 0) override;

 protected:
  void onEnd() override;

 private:
  struct PendingUniform {
    uint32_t binding;
    std::shared_ptr<GPUBuffer> buffer;
    size_t offset;
    size_t size;
  };
  struct PendingTexture {
    uint32_t binding;
    std::shared_ptr<GPUTexture> texture;
    std::shared_ptr<Sampler> sampler;
  };
  struct PendingVertexBuffer {
    uint32_t slot;
    std::shared_ptr<GPUBuffer> buffer;
    size_t offset;
  };

  bool flushPendingBindings();

  GLGPU* gpu_ = nullptr;
  std::shared_ptr<GLRenderPipeline> renderPipeline_;
  std::vector<PendingUniform> pendingUniforms_;
  std::vector<PendingTexture> pendingTextures_;
  std::vector<PendingVertexBuffer> pendingVertexBuffers_;
  std::shared_ptr<GPUBuffer> pendingIndexBuffer_;
  IndexFormat indexFormat_ = IndexFormat::UInt16;
  uint32_t stencilReference_ = 0;
};

}  // namespace vexa
