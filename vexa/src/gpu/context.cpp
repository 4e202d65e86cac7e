#include "vexa/src/gpu/context.h"

#include <chrono>

#include "vexa/src/core/print_error.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/atlas_manager.h"
#include "vexa/src/gpu/device.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/render_target_source.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/shader_language_caps.h"
#include "vexa/src/gpu/strike_cache.h"

namespace vexa {

Context::Context(Device* device, GPU* gpu)
    : device_(device),
      gpu_(gpu),
      uniqueID_(UniqueID::Next()),
      shaderCaps_(std::make_unique<ShaderLanguageCaps>(*gpu->info(), *gpu->limits())),
      globalCache_(std::make_unique<GlobalCache>(this)),
      resourceCache_(std::make_unique<ResourceCache>(this)),
      drawingManager_(std::make_unique<DrawingManager>(this)),
      proxyProvider_(std::make_unique<ProxyProvider>(this)),
      atlasManager_(std::make_unique<AtlasManager>(this)),
      strikeCache_(std::make_unique<StrikeCache>()) {}

Context::~Context() {
  sourceTargets_.clear();
  pendingDrawingBuffers_.clear();
  strikeCache_ = nullptr;
  atlasManager_ = nullptr;
  proxyProvider_ = nullptr;
  drawingManager_ = nullptr;
  globalCache_ = nullptr;
  resourceCache_ = nullptr;
}

BlockAllocator* Context::drawingAllocator() {
  return drawingManager_->getDrawingBuffer()->drawingAllocator();
}

std::unique_ptr<Recording> Context::flush(BackendSemaphore* signalSemaphore) {
  auto drawingBuffer = drawingManager_->flush();
  if (drawingBuffer == nullptr) return nullptr;
  atlasManager_->advanceFlushToken();
  if (signalSemaphore != nullptr) {
    if (auto semaphore = gpu_->queue()->insertSemaphore()) {
      *signalSemaphore = gpu_->stealBackendSemaphore(std::move(semaphore));
    }
  }
  proxyProvider_->purgeExpiredProxies();
  pendingDrawingBuffers_.push_back(drawingBuffer);
  auto recording = std::make_unique<Recording>();
  recording->contextID = device_->uniqueID();
  recording->drawingBufferID = drawingBuffer->uniqueID();
  recording->generation = drawingBuffer->generation();
  recording->pendingOwners = drawingManager_->takePendingOwners();
  return recording;
}

void Context::submit(std::unique_ptr<Recording> recording, bool syncCpu) {
  resourceCache_->processUnreferencedResources();
  DrawingBuffer* target = nullptr;
  if (recording != nullptr) {
    if (recording->contextID != device_->uniqueID()) {
      PrintError(
          "Context::getDrawingBuffer() Recording was created by a different Context and cannot be "
          "submitted.");
    } else {
      for (const auto& buffer : pendingDrawingBuffers_) {
        if (buffer->uniqueID() == recording->drawingBufferID &&
            buffer->generation() == recording->generation) {
          target = buffer.get();
          break;
        }
      }
    }
  }
  auto* queue = gpu_->queue();
  while (target != nullptr && !pendingDrawingBuffers_.empty()) {
    auto buffer = pendingDrawingBuffers_.front();
    queue->currentTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count();
    resourceCache_->updateCurrentTime();
    auto commandBuffer = buffer->encode();
    resourceCache_->advanceFrameAndPurge();
    if (buffer.get() != target) {
      if (auto semaphore = queue->insertSemaphore()) queue->waitSemaphore(semaphore);
    }
    buffer->notifyFlushTargets(this);
    buffer->notifyBeforeSubmit(this);
    queue->submit(std::move(commandBuffer));
    buffer->notifyAfterSubmit(this);
    pendingDrawingBuffers_.pop_front();
    if (buffer.get() == target) break;
  }
  if (syncCpu) queue->waitUntilCompleted();
}

bool Context::flushAndSubmit(bool syncCpu) {
  auto recording = flush();
  if (recording == nullptr && !syncCpu) return false;
  const bool flushed = recording != nullptr;
  submit(std::move(recording), syncCpu);
  return flushed;
}

size_t Context::memoryUsage() const {
  return resourceCache_->totalBytes();
}

size_t Context::purgeableBytes() const {
  return resourceCache_->purgeableBytes();
}

size_t Context::cacheLimit() const {
  return resourceCache_->maxBytes();
}

void Context::setCacheLimit(size_t bytes) {
  resourceCache_->setMaxBytes(bytes);
}

void Context::setResourceExpirationFrames(size_t frames) {
  resourceCache_->setExpirationFrames(frames);
}

void Context::purgeResourcesNotUsedSince(std::chrono::steady_clock::time_point time) {
  // Resource times are steady-clock nanoseconds, as the submission stamps them.
  resourceCache_->purgeNotUsedSince(
      std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

uint32_t Context::gpuInfoKind() const {
  return static_cast<uint32_t>(gpu_->info()->backend);
}

std::shared_ptr<RenderTargetProxy> Context::sourceRenderTarget(RenderTargetSource* source, bool* existed) {
  if (existed != nullptr) *existed = false;
  if (source == nullptr) return nullptr;
  auto& entry = sourceTargets_[source];
  if (auto proxy = entry.lock()) {
    if (existed != nullptr) *existed = true;
    return proxy;
  }
  auto proxy = source->onMakeRenderTarget(this);
  if (proxy == nullptr) {
    sourceTargets_.erase(source);
    return nullptr;
  }
  entry = proxy;
  return proxy;
}

std::shared_ptr<RenderTargetProxy> Context::matchSourceRenderTarget(
    RenderTargetSource* source, const std::shared_ptr<RenderTargetProxy>& proxy) {
  if (source == nullptr || proxy == nullptr) return proxy;
  auto& entry = sourceTargets_[source];
  auto registered = entry.lock();
  if (registered == nullptr) {
    entry = proxy;
    return proxy;
  }
  if (registered == proxy) return registered;
  if (registered->width() == proxy->width() && registered->height() == proxy->height() &&
      registered->format() == proxy->format() && registered->sampleCount() == proxy->sampleCount() &&
      registered->origin() == proxy->origin()) {
    return registered;
  }
  return nullptr;
}

}  // namespace vexa
