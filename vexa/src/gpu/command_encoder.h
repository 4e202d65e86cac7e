#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/gpu_resource.h"

namespace vexa {

class GPU;

enum class LoadAction : uint32_t { DontCare = 0, Load = 1, Clear = 2 };
enum class StoreAction : uint32_t { DontCare = 0, Store = 1 };

struct PMColor {
  float red = 0;
  float green = 0;
  float blue = 0;
  float alpha = 0;
};

struct ColorAttachment {
  ColorAttachment() = default;
  ColorAttachment(std::shared_ptr<GPUTexture> texture, LoadAction loadAction = LoadAction::Load,
                  StoreAction storeAction = StoreAction::Store, PMColor clearValue = {},
                  std::shared_ptr<GPUTexture> resolveTexture = nullptr)
      : texture(std::move(texture)),
        loadAction(loadAction),
        storeAction(storeAction),
        clearValue(clearValue),
        resolveTexture(std::move(resolveTexture)) {}

  std::shared_ptr<GPUTexture> texture;
  LoadAction loadAction = LoadAction::Load;
  StoreAction storeAction = StoreAction::Store;
  PMColor clearValue;
  std::shared_ptr<GPUTexture> resolveTexture;
};

struct DepthStencilAttachment {
  std::shared_ptr<GPUTexture> texture;
  LoadAction loadAction = LoadAction::Clear;
  StoreAction storeAction = StoreAction::DontCare;
  float depthClearValue = 1.0f;
  bool depthReadOnly = false;
  uint32_t stencilClearValue = 0;
  bool stencilReadOnly = false;
  std::optional<Rect> clearRect;
};

struct RenderPassDescriptor {
  std::vector<ColorAttachment> colorAttachments;
  DepthStencilAttachment depthStencilAttachment;
};

enum class PrimitiveType : uint32_t { Triangles = 0, TriangleStrip = 1 };
enum class IndexFormat : uint32_t { UInt16 = 0, UInt32 = 1 };

class RenderPass {
 public:
  explicit RenderPass(const RenderPassDescriptor& descriptor) : descriptor_(descriptor) {}
  virtual ~RenderPass() = default;

  const RenderPassDescriptor& descriptor() const { return descriptor_; }
  bool isEnded() const { return ended_; }
  // Ends the pass once: the backend's onEnd, then the ended flag the encoder reads.
  void end();

  virtual GPU* gpu() const = 0;
  virtual void setViewport(int x, int y, int width, int height) = 0;
  virtual void setScissorRect(int x, int y, int width, int height) = 0;
  virtual void setPipeline(std::shared_ptr<RenderPipeline> pipeline) = 0;
  virtual void setUniformBuffer(uint32_t binding, std::shared_ptr<GPUBuffer> buffer, size_t offset,
                                size_t size) = 0;
  virtual void setTexture(uint32_t binding, std::shared_ptr<GPUTexture> texture,
                          std::shared_ptr<Sampler> sampler) = 0;
  virtual void setVertexBuffer(uint32_t slot, std::shared_ptr<GPUBuffer> buffer, size_t offset = 0) = 0;
  virtual void setIndexBuffer(std::shared_ptr<GPUBuffer> buffer,
                              IndexFormat format = IndexFormat::UInt16) = 0;
  virtual void setStencilReference(uint32_t reference) = 0;
  virtual void draw(PrimitiveType primitiveType, uint32_t vertexCount, uint32_t instanceCount = 1,
                    uint32_t firstVertex = 0) = 0;
  virtual void drawIndexed(PrimitiveType primitiveType, uint32_t indexCount, uint32_t instanceCount = 1,
                           uint32_t firstIndex = 0) = 0;

 protected:
  virtual void onEnd() = 0;

  RenderPassDescriptor descriptor_;

 private:
  bool ended_ = false;
};

// Records the GPU commands of one submission. At most one render pass is open at a time.
class CommandEncoder {
 public:
  virtual ~CommandEncoder() = default;

  // Null while a previous pass has not ended, or when the backend refuses the descriptor.
  std::shared_ptr<RenderPass> beginRenderPass(const RenderPassDescriptor& descriptor);
  // Null while a render pass is active.
  std::shared_ptr<CommandBuffer> finish();

  virtual GPU* gpu() const = 0;
  virtual void copyTextureToTexture(std::shared_ptr<GPUTexture> source, const Rect& sourceRect,
                                    std::shared_ptr<GPUTexture> destination,
                                    const Point& destinationOffset) = 0;
  virtual void copyTextureToBuffer(std::shared_ptr<GPUTexture> source, const Rect& sourceRect,
                                   std::shared_ptr<GPUBuffer> destination, size_t destinationOffset = 0,
                                   size_t dstRowBytes = 0) = 0;
  virtual void generateMipmapsForTexture(std::shared_ptr<GPUTexture> texture) = 0;

 protected:
  virtual std::shared_ptr<RenderPass> onBeginRenderPass(const RenderPassDescriptor& descriptor) = 0;
  virtual std::shared_ptr<CommandBuffer> onFinish() = 0;

 private:
  std::shared_ptr<RenderPass> currentPass_;
};

class CommandQueue {
 public:
  virtual ~CommandQueue() = default;

  virtual void writeBuffer(std::shared_ptr<GPUBuffer> buffer, size_t offset, const void* data,
                           size_t size) = 0;
  virtual void writeTexture(std::shared_ptr<GPUTexture> texture, const Rect& rect, const void* pixels,
                            size_t rowBytes) = 0;
  virtual void submit(std::shared_ptr<CommandBuffer> commandBuffer) = 0;
  virtual std::shared_ptr<Semaphore> insertSemaphore() = 0;
  virtual void waitSemaphore(std::shared_ptr<Semaphore> semaphore) = 0;
  virtual void waitUntilCompleted() = 0;
  virtual int64_t completedTime() const = 0;

  // Steady-clock nanoseconds the context stores right before it submits.
  int64_t currentTime = 0;
};

}  // namespace vexa
