#include "vexa/src/gpu/drawing_buffer.h"

#include <algorithm>

#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/atlas_upload_task.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/global_cache.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/render_task.h"
#include "vexa/src/gpu/resource_task.h"

namespace vexa {

DrawingBuffer::DrawingBuffer(Context* context) : context_(context), uniqueID_(UniqueID::Next()) {}

DrawingBuffer::~DrawingBuffer() {
  destroyTasks();
}

void DrawingBuffer::destroyTasks() {
  for (auto* task : renderTasks_) {
    if (task != nullptr) task->~RenderTask();
  }
  renderTasks_.clear();
  for (auto* task : resourceTasks_) {
    if (task != nullptr) task->~ResourceTask();
  }
  resourceTasks_.clear();
  for (auto* task : atlasTasks_) {
    if (task != nullptr) task->~AtlasUploadTask();
  }
  atlasTasks_.clear();
}

void DrawingBuffer::addFlushTarget(std::shared_ptr<RenderTargetProxy> proxy) {
  if (proxy == nullptr || hasFlushTarget(proxy.get())) return;
  flushTargets_.push_back(std::move(proxy));
}

void DrawingBuffer::addSubmitTarget(std::shared_ptr<RenderTargetProxy> proxy) {
  if (proxy == nullptr || hasSubmitTarget(proxy.get())) return;
  submitTargets_.push_back(std::move(proxy));
}

bool DrawingBuffer::hasFlushTarget(const RenderTargetProxy* proxy) const {
  return std::any_of(flushTargets_.begin(), flushTargets_.end(),
                     [proxy](const auto& target) { return target.get() == proxy; });
}

bool DrawingBuffer::hasSubmitTarget(const RenderTargetProxy* proxy) const {
  return std::any_of(submitTargets_.begin(), submitTargets_.end(),
                     [proxy](const auto& target) { return target.get() == proxy; });
}

std::shared_ptr<CommandBuffer> DrawingBuffer::encode() {
  for (auto*& task : resourceTasks_) {
    task->execute(context_);
    task->~ResourceTask();
    task = nullptr;
  }
  for (auto*& task : atlasTasks_) {
    task->upload(context_);
    task->~AtlasUploadTask();
    task = nullptr;
  }
  auto encoder = context_->gpu()->createCommandEncoder();
  for (auto*& task : renderTasks_) {
    task->execute(encoder.get());
    task->~RenderTask();
    task = nullptr;
  }
  vertexUsage_.add(vertexAllocator_.usedSize());
  instanceUsage_.add(instanceAllocator_.usedSize());
  drawingUsage_.add(drawingAllocator_.usedSize());
  auto commandBuffer = encoder->finish();
  context_->globalCache()->resetUniformBuffer();
  return commandBuffer;
}

void DrawingBuffer::notifyFlushTargets(Context* context) {
  for (const auto& target : flushTargets_) target->onFlush(context);
}

void DrawingBuffer::notifyBeforeSubmit(Context* context) {
  for (const auto& target : submitTargets_) target->onBeforeSubmit(context);
}

void DrawingBuffer::notifyAfterSubmit(Context* context) {
  for (const auto& target : submitTargets_) target->onAfterSubmit(context);
  submitTargets_.clear();
  flushTargets_.clear();
}

bool DrawingBuffer::isEmpty() const {
  return resourceTasks_.empty() && renderTasks_.empty() && atlasTasks_.empty() && submitTargets_.empty();
}

void DrawingBuffer::reset() {
  destroyTasks();
  flushTargets_.clear();
  submitTargets_.clear();
  vertexAllocator_.clear(vertexUsage_.max());
  instanceAllocator_.clear(instanceUsage_.max());
  drawingAllocator_.clear(drawingUsage_.max());
  ++generation_;
}

}  // namespace vexa
