#pragma once

#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class AtlasUploadTask;
class Context;
class ImageCodec;
class DrawingBuffer;
class GPUBufferProxy;
class RenderTargetOwner;
class RenderTargetProxy;
class ResourceTask;
class TextureProxy;

// The way recorded work reaches the context's current drawing buffer; pools flushed buffers.
class DrawingManager {
 public:
  explicit DrawingManager(Context* context) : context_(context) {}

  // The current buffer: a pooled one nobody else holds (reset), or a new one.
  DrawingBuffer* getDrawingBuffer();
  // The finished buffer to submit, or null when nothing was recorded.
  std::shared_ptr<DrawingBuffer> flush();

  void addResourceTask(ResourceTask* task);
  void addGenerateMipmapsTask(std::shared_ptr<TextureProxy> textureProxy);
  void addRenderTargetCopyTask(std::shared_ptr<RenderTargetProxy> source,
                               std::shared_ptr<TextureProxy> destination, int srcX, int srcY);
  void addTransferPixelsTask(std::shared_ptr<RenderTargetProxy> source, const Rect& srcRect,
                             std::shared_ptr<GPUBufferProxy> readbackBuffer);
  // Decodes the image into its cell of the atlas (one upload task per atlas and flush).
  void addAtlasCell(std::shared_ptr<TextureProxy> atlasProxy, const Point& atlasOffset,
                    std::shared_ptr<ImageCodec> codec);
  void addFlushTarget(std::shared_ptr<RenderTargetProxy> proxy);
  bool hasFlushTarget(const RenderTargetProxy* proxy) const;
  void addSubmitTarget(std::shared_ptr<RenderTargetOwner> owner, std::shared_ptr<RenderTargetProxy> proxy);
  bool hasSubmitTarget(const RenderTargetProxy* proxy) const;

  // The owners registered since the last flush; the flush's recording keeps them.
  std::vector<std::shared_ptr<RenderTargetOwner>> takePendingOwners() { return std::move(pendingOwners_); }

 private:
  std::vector<std::shared_ptr<RenderTargetOwner>> pendingOwners_;
  Context* context_ = nullptr;
  std::shared_ptr<DrawingBuffer> drawingBuffer_;
  std::deque<std::shared_ptr<DrawingBuffer>> bufferPool_;
  std::unordered_map<const TextureProxy*, AtlasUploadTask*> atlasTaskMap_;
};

}  // namespace vexa
