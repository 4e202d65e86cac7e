#pragma once

#include <deque>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/color.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"
#include "vexa/src/gpu/draw_op.h"

namespace vexa {

class AtlasUploadTask;
class ColorSpace;
class Context;
class FragmentProcessor;
class OpsRecorder;
class ImageCodec;
class DrawingBuffer;
class GPUBufferProxy;
class RenderTargetOwner;
class RenderTargetProxy;
class ResourceTask;
class RuntimeEffect;
struct RuntimeInputTexture;
class TextureProxy;

// The way recorded work reaches the context's current drawing buffer; pools flushed buffers.
class DrawingManager {
 public:
  explicit DrawingManager(Context* context) : context_(context) {}

  // The current buffer: a pooled one nobody else holds (reset), or a new one.
  DrawingBuffer* getDrawingBuffer();
  // The finished buffer to submit, or null when nothing was recorded.
  std::shared_ptr<DrawingBuffer> flush();

  // A recorder of draw ops for the target, open until it closes itself or the next flush.
  std::shared_ptr<OpsRecorder> addOpsRecorder(std::shared_ptr<RenderTargetProxy> renderTarget,
                                              uint32_t renderFlags, std::optional<Color> clearColor,
                                              std::shared_ptr<ColorSpace> colorSpace);
  // Closes every open recorder of the target, in the order they were made.
  void closeOpsRecorders(const std::shared_ptr<RenderTargetProxy>& renderTarget);
  size_t openRecorderCount() const { return recorders_.size(); }
  // Appends an ops render task (and mipmap generation for a mipmapped target); nothing, with the
  // ops destroyed, when there is neither an op nor a clear colour.
  void addOpsRenderTask(std::shared_ptr<RenderTargetProxy> renderTarget,
                        std::vector<PlacementPtr<DrawOp>> ops, std::optional<Color> clearColor);
  // Draws the processor over the whole target, replacing its pixels (the processor sees target
  // pixel coordinates). Takes over the processor; false, with it destroyed and nothing added, for
  // a null target or processor or when no op can be made.
  bool fillRenderTarget(std::shared_ptr<RenderTargetProxy> renderTarget, FragmentProcessor* processor,
                        uint32_t renderFlags = 0);

  void addResourceTask(ResourceTask* task);
  // Runs the effect over the inputs into the target when the buffer is submitted; nothing for a
  // null target or effect or without inputs.
  void addRuntimeDrawTask(std::shared_ptr<RenderTargetProxy> renderTarget,
                          std::vector<RuntimeInputTexture> inputs, std::shared_ptr<RuntimeEffect> effect,
                          const Point& offset);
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
  friend class OpsRecorder;
  void removeOpsRecorder(std::list<std::shared_ptr<OpsRecorder>>::iterator entry);

  std::vector<std::shared_ptr<RenderTargetOwner>> pendingOwners_;
  Context* context_ = nullptr;
  std::shared_ptr<DrawingBuffer> drawingBuffer_;
  std::deque<std::shared_ptr<DrawingBuffer>> bufferPool_;
  std::list<std::shared_ptr<OpsRecorder>> recorders_;
  std::unordered_map<const TextureProxy*, AtlasUploadTask*> atlasTaskMap_;
};

}  // namespace vexa
