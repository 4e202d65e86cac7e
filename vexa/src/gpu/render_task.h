#pragma once

#include <memory>

#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

class BlockAllocator;
class CommandEncoder;

// One unit of GPU work of a flush, placed in the drawing buffer's allocator, run once in
// recording order with the frame's encoder and destroyed in place.
class RenderTask {
 public:
  explicit RenderTask(BlockAllocator* allocator) : allocator_(allocator) {}
  virtual ~RenderTask() = default;
  virtual void execute(CommandEncoder* encoder) = 0;

 protected:
  BlockAllocator* allocator_ = nullptr;
};

class GenerateMipmapsTask final : public RenderTask {
 public:
  GenerateMipmapsTask(BlockAllocator* allocator, std::shared_ptr<TextureProxy> textureProxy)
      : RenderTask(allocator), textureProxy_(std::move(textureProxy)) {}
  void execute(CommandEncoder* encoder) override;

 private:
  std::shared_ptr<TextureProxy> textureProxy_;
};

// Copies the top-left part of a render target, from (srcX, srcY), into a texture.
class RenderTargetCopyTask final : public RenderTask {
 public:
  RenderTargetCopyTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> source,
                       std::shared_ptr<TextureProxy> destination, int srcX, int srcY)
      : RenderTask(allocator),
        renderTargetProxy_(std::move(source)),
        textureProxy_(std::move(destination)),
        srcX_(srcX),
        srcY_(srcY) {}
  void execute(CommandEncoder* encoder) override;

 private:
  std::shared_ptr<RenderTargetProxy> renderTargetProxy_;
  std::shared_ptr<TextureProxy> textureProxy_;
  int srcX_ = 0;
  int srcY_ = 0;
};

// Copies a rectangle of a render target into a read-back buffer, fenced.
class TransferPixelsTask final : public RenderTask {
 public:
  TransferPixelsTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> source,
                     const Rect& srcRect, std::shared_ptr<GPUBufferProxy> readbackBufferProxy)
      : RenderTask(allocator),
        renderTargetProxy_(std::move(source)),
        srcRect_(srcRect),
        readbackBufferProxy_(std::move(readbackBufferProxy)) {}
  void execute(CommandEncoder* encoder) override;

 private:
  std::shared_ptr<RenderTargetProxy> renderTargetProxy_;
  Rect srcRect_;
  std::shared_ptr<GPUBufferProxy> readbackBufferProxy_;
};

}  // namespace vexa
