#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/gpu/recent_max_tracker.h"

namespace vexa {

class AtlasUploadTask;
class CommandBuffer;
class Context;
class RenderTargetProxy;
class RenderTask;
class ResourceTask;

// Everything one flush does on the GPU: resource tasks, render tasks and the memory they live
// in. Pooled and reused from flush to flush.
class DrawingBuffer {
 public:
  static constexpr size_t kInitBlockSize = 16384;
  static constexpr size_t kMaxBlockSize = 2097152;

  explicit DrawingBuffer(Context* context);
  ~DrawingBuffer();
  DrawingBuffer(const DrawingBuffer&) = delete;
  DrawingBuffer& operator=(const DrawingBuffer&) = delete;

  uint32_t uniqueID() const { return uniqueID_; }
  uint64_t generation() const { return generation_; }
  BlockAllocator* drawingAllocator() { return &drawingAllocator_; }
  BlockAllocator* vertexAllocator() { return &vertexAllocator_; }
  BlockAllocator* instanceAllocator() { return &instanceAllocator_; }

  // Places a task of type T in the drawing allocator; null when no memory can be had.
  template <typename T, typename... Args>
  T* make(Args&&... args) {
    return drawingAllocator_.make<T>(std::forward<Args>(args)...);
  }
  void addResourceTask(ResourceTask* task) { resourceTasks_.push_back(task); }
  void addRenderTask(RenderTask* task) { renderTasks_.push_back(task); }
  void addAtlasTask(AtlasUploadTask* task) { atlasTasks_.push_back(task); }
  void addFlushTarget(std::shared_ptr<RenderTargetProxy> proxy);
  void addSubmitTarget(std::shared_ptr<RenderTargetProxy> proxy);
  bool hasFlushTarget(const RenderTargetProxy* proxy) const;
  bool hasSubmitTarget(const RenderTargetProxy* proxy) const;

  // Runs the resource tasks, the atlas uploads, then the render tasks with one encoder, and
  // finishes it.
  std::shared_ptr<CommandBuffer> encode();
  void notifyFlushTargets(Context* context);
  void notifyBeforeSubmit(Context* context);
  void notifyAfterSubmit(Context* context);
  bool isEmpty() const;
  void reset();

 private:
  void destroyTasks();

  std::vector<std::shared_ptr<RenderTargetProxy>> flushTargets_;
  std::vector<std::shared_ptr<RenderTargetProxy>> submitTargets_;
  Context* context_ = nullptr;
  uint32_t uniqueID_ = 0;
  uint64_t generation_ = 0;
  BlockAllocator drawingAllocator_{kInitBlockSize, kMaxBlockSize};
  RecentMaxTracker drawingUsage_{10};
  BlockAllocator vertexAllocator_{kInitBlockSize, kMaxBlockSize};
  RecentMaxTracker vertexUsage_{10};
  BlockAllocator instanceAllocator_{kInitBlockSize, kMaxBlockSize};
  RecentMaxTracker instanceUsage_{10};
  std::vector<ResourceTask*> resourceTasks_;
  std::vector<RenderTask*> renderTasks_;
  std::vector<AtlasUploadTask*> atlasTasks_;
};

}  // namespace vexa
