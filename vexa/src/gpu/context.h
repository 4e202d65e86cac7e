#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vexa {

class AtlasManager;
class BackendSemaphore;
class BlockAllocator;
class Device;
class DrawingBuffer;
class DrawingManager;
class GPU;
class GlobalCache;
class ProxyProvider;
class RenderTargetOwner;
class RenderTargetProxy;
class StrikeCache;
class RenderTargetSource;
class ResourceCache;
struct ShaderLanguageCaps;

// What a flush produced: the drawing buffer to submit, named by its id and generation.
struct Recording {
  uint32_t contextID = 0;
  uint32_t drawingBufferID = 0;
  uint64_t generation = 0;
  std::vector<std::shared_ptr<RenderTargetOwner>> pendingOwners;
};

// The drawing context of a locked device: everything recorded for the GPU goes through it.
// Used only on the thread that holds the device lock.
class Context {
 public:
  Context(Device* device, GPU* gpu);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  Device* device() const { return device_; }
  GPU* gpu() const { return gpu_; }
  uint32_t uniqueID() const { return uniqueID_; }
  ResourceCache* resourceCache() const { return resourceCache_.get(); }
  DrawingManager* drawingManager() const { return drawingManager_.get(); }
  ProxyProvider* proxyProvider() const { return proxyProvider_.get(); }
  const ShaderLanguageCaps* shaderCaps() const { return shaderCaps_.get(); }
  GlobalCache* globalCache() const { return globalCache_.get(); }
  // The glyph atlases and the glyph records drawn from them; their flush token advances at every
  // flush.
  AtlasManager* atlasManager() const { return atlasManager_.get(); }
  StrikeCache* strikeCache() const { return strikeCache_.get(); }
  // The allocator of the current drawing buffer, in which this flush's tasks and ops live.
  BlockAllocator* drawingAllocator();

  // Closes the current drawing buffer into a recording; null when nothing was recorded. With a
  // semaphore, a GPU fence after the work is handed out through it.
  std::unique_ptr<Recording> flush(BackendSemaphore* signalSemaphore = nullptr);
  // Encodes and submits every pending buffer up to the recording's, in flush order; with syncCpu
  // waits for the GPU.
  void submit(std::unique_ptr<Recording> recording, bool syncCpu = false);
  // True when something was flushed.
  bool flushAndSubmit(bool syncCpu = false);

  // Bytes held by the resource cache, and of those the bytes nothing uses.
  size_t memoryUsage() const;
  size_t purgeableBytes() const;
  // The resource cache's byte budget; a new budget purges what it no longer allows.
  size_t cacheLimit() const;
  void setCacheLimit(size_t bytes);
  // How many frames an unused resource is kept (at most 1000000).
  void setResourceExpirationFrames(size_t frames);
  // Frees every cached resource nothing has used since `time`.
  void purgeResourcesNotUsedSince(std::chrono::steady_clock::time_point time);
  // The first value of the information the GPU reports: its backend.
  uint32_t gpuInfoKind() const;

  // The render target registered for the source, made by the source when none is live.
  // `existed` (optional) tells whether one was registered already. Null when none can be made.
  std::shared_ptr<RenderTargetProxy> sourceRenderTarget(RenderTargetSource* source, bool* existed = nullptr);
  // The render target to draw into for the source, given the one a surface holds: the registered
  // one when it is the same or alike (size, format, samples, origin), the given one when none is
  // registered (it is registered then); null when the registered one differs.
  std::shared_ptr<RenderTargetProxy> matchSourceRenderTarget(RenderTargetSource* source,
                                                             const std::shared_ptr<RenderTargetProxy>& proxy);

 private:
  Device* device_ = nullptr;
  GPU* gpu_ = nullptr;
  uint32_t uniqueID_ = 0;
  std::unique_ptr<ShaderLanguageCaps> shaderCaps_;
  std::unique_ptr<GlobalCache> globalCache_;
  std::unique_ptr<ResourceCache> resourceCache_;
  std::unique_ptr<DrawingManager> drawingManager_;
  std::unique_ptr<ProxyProvider> proxyProvider_;
  std::unique_ptr<AtlasManager> atlasManager_;
  std::unique_ptr<StrikeCache> strikeCache_;
  std::unordered_map<const RenderTargetSource*, std::weak_ptr<RenderTargetProxy>> sourceTargets_;
  std::deque<std::shared_ptr<DrawingBuffer>> pendingDrawingBuffers_;
};

}  // namespace vexa
