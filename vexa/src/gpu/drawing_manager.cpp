#include "vexa/src/gpu/drawing_manager.h"

#include "vexa/src/gpu/atlas_upload_task.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/ops_recorder.h"
#include "vexa/src/gpu/ops_render_task.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/rect_batch_draw_op.h"
#include "vexa/src/gpu/rects_vertex_generator.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/render_task.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/resource_task.h"
#include "vexa/src/gpu/runtime_draw_task.h"

namespace vexa {

DrawingBuffer* DrawingManager::getDrawingBuffer() {
  if (drawingBuffer_ == nullptr) {
    for (auto it = bufferPool_.begin(); it != bufferPool_.end(); ++it) {
      if (it->use_count() == 1) {
        drawingBuffer_ = std::move(*it);
        bufferPool_.erase(it);
        drawingBuffer_->reset();
        break;
      }
    }
    if (drawingBuffer_ == nullptr) drawingBuffer_ = std::make_shared<DrawingBuffer>(context_);
  }
  return drawingBuffer_.get();
}

std::shared_ptr<DrawingBuffer> DrawingManager::flush() {
  if (drawingBuffer_ == nullptr) return nullptr;
  while (!recorders_.empty()) {
    auto recorder = recorders_.front();
    recorder->makeClosed();
  }
  auto* provider = context_->proxyProvider();
  provider->flushSharedVertexBuffer();
  provider->flushSharedInstanceBuffer();
  atlasTaskMap_.clear();
  if (drawingBuffer_->isEmpty()) {
    drawingBuffer_->reset();
    return nullptr;
  }
  auto result = std::move(drawingBuffer_);
  bufferPool_.push_back(result);
  return result;
}

std::shared_ptr<OpsRecorder> DrawingManager::addOpsRecorder(std::shared_ptr<RenderTargetProxy> renderTarget,
                                                            uint32_t renderFlags,
                                                            std::optional<Color> clearColor,
                                                            std::shared_ptr<ColorSpace> colorSpace) {
  if (renderTarget == nullptr) return nullptr;
  // The recorder places its records in the drawing allocator from its first draw on.
  getDrawingBuffer();
  auto recorder =
      std::make_shared<OpsRecorder>(std::move(renderTarget), renderFlags, clearColor, std::move(colorSpace));
  recorders_.push_back(recorder);
  recorder->listEntry_ = std::prev(recorders_.end());
  recorder->listed_ = true;
  return recorder;
}

void DrawingManager::closeOpsRecorders(const std::shared_ptr<RenderTargetProxy>& renderTarget) {
  std::vector<std::shared_ptr<OpsRecorder>> matching;
  for (const auto& recorder : recorders_) {
    if (recorder->renderTarget() == renderTarget) matching.push_back(recorder);
  }
  for (const auto& recorder : matching) recorder->makeClosed();
}

void DrawingManager::removeOpsRecorder(std::list<std::shared_ptr<OpsRecorder>>::iterator entry) {
  recorders_.erase(entry);
}

void DrawingManager::addOpsRenderTask(std::shared_ptr<RenderTargetProxy> renderTarget,
                                      std::vector<PlacementPtr<DrawOp>> ops,
                                      std::optional<Color> clearColor) {
  if (renderTarget == nullptr || (ops.empty() && !clearColor)) return;
  auto textureProxy = renderTarget->asTextureProxy();
  OpsRenderTask::Add(context_, std::move(renderTarget), std::move(ops), clearColor);
  addGenerateMipmapsTask(std::move(textureProxy));
}

bool DrawingManager::fillRenderTarget(std::shared_ptr<RenderTargetProxy> renderTarget,
                                      FragmentProcessor* processor, uint32_t renderFlags) {
  // The processor lives in the drawing allocator: destroyed in place when nothing is recorded.
  PlacementPtr<FragmentProcessor> owned(processor);
  if (renderTarget == nullptr || processor == nullptr) return false;
  auto* allocator = getDrawingBuffer()->drawingAllocator();
  const auto rect =
      Rect::MakeWH(static_cast<float>(renderTarget->width()), static_cast<float>(renderTarget->height()));
  auto* generator = RectsVertexGenerator::MakeFrom(allocator, rect, AAType::None);
  auto op = RectBatchDrawOp::Make(context_, generator, renderFlags);
  if (op == nullptr) return false;
  op->addColorFP(owned.release());
  op->setBlendMode(BlendMode::Src);
  std::vector<PlacementPtr<DrawOp>> ops;
  ops.emplace_back(op.release());
  addOpsRenderTask(std::move(renderTarget), std::move(ops), std::nullopt);
  return true;
}

void DrawingManager::addResourceTask(ResourceTask* task) {
  if (task == nullptr) return;
  getDrawingBuffer()->addResourceTask(task);
}

void DrawingManager::addRuntimeDrawTask(std::shared_ptr<RenderTargetProxy> renderTarget,
                                        std::vector<RuntimeInputTexture> inputs,
                                        std::shared_ptr<RuntimeEffect> effect, const Point& offset) {
  if (renderTarget == nullptr || inputs.empty() || effect == nullptr) return;
  auto* buffer = getDrawingBuffer();
  auto* task = buffer->make<RuntimeDrawTask>(buffer->drawingAllocator(), std::move(renderTarget),
                                             std::move(inputs), std::move(effect), offset);
  if (task != nullptr) buffer->addRenderTask(task);
}

void DrawingManager::addGenerateMipmapsTask(std::shared_ptr<TextureProxy> textureProxy) {
  if (textureProxy == nullptr || !textureProxy->hasMipmaps()) return;
  auto* buffer = getDrawingBuffer();
  auto* task = buffer->make<GenerateMipmapsTask>(buffer->drawingAllocator(), std::move(textureProxy));
  if (task != nullptr) buffer->addRenderTask(task);
}

void DrawingManager::addRenderTargetCopyTask(std::shared_ptr<RenderTargetProxy> source,
                                             std::shared_ptr<TextureProxy> destination, int srcX, int srcY) {
  if (source == nullptr || destination == nullptr) return;
  auto* buffer = getDrawingBuffer();
  auto* task = buffer->make<RenderTargetCopyTask>(buffer->drawingAllocator(), std::move(source),
                                                  std::move(destination), srcX, srcY);
  if (task != nullptr) buffer->addRenderTask(task);
}

void DrawingManager::addTransferPixelsTask(std::shared_ptr<RenderTargetProxy> source, const Rect& srcRect,
                                           std::shared_ptr<GPUBufferProxy> readbackBuffer) {
  if (source == nullptr || readbackBuffer == nullptr || !(srcRect.right > srcRect.left) ||
      !(srcRect.bottom > srcRect.top)) {
    return;
  }
  auto* buffer = getDrawingBuffer();
  auto* task = buffer->make<TransferPixelsTask>(buffer->drawingAllocator(), std::move(source), srcRect,
                                                std::move(readbackBuffer));
  if (task != nullptr) buffer->addRenderTask(task);
}

void DrawingManager::addAtlasCell(std::shared_ptr<TextureProxy> atlasProxy, const Point& atlasOffset,
                                  std::shared_ptr<ImageCodec> codec) {
  if (atlasProxy == nullptr || codec == nullptr) return;
  auto* buffer = getDrawingBuffer();
  auto& task = atlasTaskMap_[atlasProxy.get()];
  if (task == nullptr) {
    task = buffer->make<AtlasUploadTask>(atlasProxy);
    if (task == nullptr) {
      atlasTaskMap_.erase(atlasProxy.get());
      return;
    }
    buffer->addAtlasTask(task);
  }
  task->addCell(buffer->drawingAllocator(), std::move(codec), atlasOffset);
}

void DrawingManager::addFlushTarget(std::shared_ptr<RenderTargetProxy> proxy) {
  if (proxy == nullptr) return;
  getDrawingBuffer()->addFlushTarget(std::move(proxy));
}

bool DrawingManager::hasFlushTarget(const RenderTargetProxy* proxy) const {
  return proxy != nullptr && drawingBuffer_ != nullptr && drawingBuffer_->hasFlushTarget(proxy);
}

void DrawingManager::addSubmitTarget(std::shared_ptr<RenderTargetOwner> owner,
                                     std::shared_ptr<RenderTargetProxy> proxy) {
  if (owner == nullptr || proxy == nullptr) return;
  auto* buffer = getDrawingBuffer();
  if (buffer->hasSubmitTarget(proxy.get())) return;
  buffer->addSubmitTarget(std::move(proxy));
  pendingOwners_.push_back(std::move(owner));
}

bool DrawingManager::hasSubmitTarget(const RenderTargetProxy* proxy) const {
  return proxy != nullptr && drawingBuffer_ != nullptr && drawingBuffer_->hasSubmitTarget(proxy);
}

}  // namespace vexa
