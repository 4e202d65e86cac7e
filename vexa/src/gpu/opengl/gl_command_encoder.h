#pragma once

#include "vexa/src/gpu/command_encoder.h"

namespace vexa {

class GLGPU;

// OpenGL runs commands as they are issued: copies and mipmaps call GL at once, finishing yields
// an empty command buffer.
class GLCommandEncoder final : public CommandEncoder {
 public:
  explicit GLCommandEncoder(GLGPU* gpu) : gpu_(gpu) {}

  GPU* gpu() const override;
  void copyTextureToTexture(std::shared_ptr<GPUTexture> source, const Rect& sourceRect,
                            std::shared_ptr<GPUTexture> destination, const Point& destinationOffset) override;
  void copyTextureToBuffer(std::shared_ptr<GPUTexture> source, const Rect& sourceRect,
                           std::shared_ptr<GPUBuffer> destination, size_t destinationOffset = 0,
                           size_t dstRowBytes = 0) override;
  void generateMipmapsForTexture(std::shared_ptr<GPUTexture> texture) override;

 protected:
  std::shared_ptr<RenderPass> onBeginRenderPass(const RenderPassDescriptor& descriptor) override;
  std::shared_ptr<CommandBuffer> onFinish() override;

 private:
  GLGPU* gpu_ = nullptr;
};

}  // namespace vexa
