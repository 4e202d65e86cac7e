#include "vexa/src/gpu/ops_render_task.h"

#include <cmath>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

OpsRenderTask::OpsRenderTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> renderTargetProxy,
                             DrawOp** ops, size_t count, std::optional<Color> clearColor)
    : RenderTask(allocator), renderTargetProxy_(std::move(renderTargetProxy)), ops_(ops), count_(count) {
  if (clearColor) {
    clearColor_ = *clearColor;
    hasClearColor_ = true;
  }
}

OpsRenderTask::~OpsRenderTask() {
  for (size_t i = 0; i < count_; ++i) {
    if (ops_[i] != nullptr) ops_[i]->~DrawOp();
    ops_[i] = nullptr;
  }
}

void OpsRenderTask::Add(Context* context, std::shared_ptr<RenderTargetProxy> renderTargetProxy,
                        std::vector<PlacementPtr<DrawOp>> ops, std::optional<Color> clearColor) {
  if (renderTargetProxy == nullptr || (ops.empty() && !clearColor)) return;
  auto* buffer = context->drawingManager()->getDrawingBuffer();
  auto* allocator = buffer->drawingAllocator();
  DrawOp** array = nullptr;
  if (!ops.empty()) {
    array = allocator->allocateArray<DrawOp*>(ops.size());
    if (array == nullptr) return;
  }
  for (size_t i = 0; i < ops.size(); ++i) array[i] = ops[i].release();
  auto* task =
      buffer->make<OpsRenderTask>(allocator, std::move(renderTargetProxy), array, ops.size(), clearColor);
  if (task == nullptr) {
    for (size_t i = 0; i < ops.size(); ++i) array[i]->~DrawOp();
    return;
  }
  buffer->addRenderTask(task);
}

void OpsRenderTask::execute(CommandEncoder* encoder) {
  auto renderTarget = renderTargetProxy_->getRenderTarget();
  if (renderTarget == nullptr) {
    PrintError("OpsRenderTask::execute() Render target is null!");
    return;
  }
  auto colorTexture = renderTarget->getRenderTexture();
  const int sampleCount = colorTexture->descriptor().sampleCount;
  RenderPassDescriptor descriptor;
  descriptor.colorAttachments.emplace_back(
      colorTexture, hasClearColor_ ? LoadAction::Clear : LoadAction::Load, StoreAction::Store,
      hasClearColor_ ? PMColor{clearColor_.red, clearColor_.green, clearColor_.blue, clearColor_.alpha}
                     : PMColor{},
      sampleCount >= 2 ? renderTarget->getSampleTexture() : nullptr);
  bool stencilAcquired = false;
  bool unbounded = false;
  Rect bounds = {};
  for (size_t i = 0; i < count_; ++i) {
    if (ops_[i] == nullptr || !ops_[i]->needsStencil()) continue;
    if (!stencilAcquired) {
      auto stencil = renderTargetProxy_->getDepthStencilTexture(sampleCount);
      if (stencil == nullptr) {
        PrintError(
            "OpsRenderTask::execute() Failed to acquire stencil texture; skipping stencil-aware ops in this "
            "pass.");
        break;
      }
      auto& attachment = descriptor.depthStencilAttachment;
      attachment.texture = stencil->getTexture();
      attachment.loadAction = LoadAction::Clear;
      attachment.storeAction = StoreAction::DontCare;
      attachment.depthClearValue = 1.0f;
      attachment.stencilClearValue = 0;
      attachment.depthReadOnly = false;
      attachment.stencilReadOnly = false;
      stencilAcquired = true;
    }
    auto opBounds = ops_[i]->stencilBounds();
    if (!opBounds) {
      unbounded = true;
    } else if (opBounds->left < opBounds->right && opBounds->top < opBounds->bottom) {
      if (bounds.isEmpty()) {
        bounds = *opBounds;
      } else {
        bounds.join(*opBounds);
      }
    }
  }
  // Only the target's own pixels are cleared: bounds reaching far past it (huge or infinite
  // coordinates) would not fit the clear's whole-pixel rectangle.
  const auto targetBounds = Rect::MakeWH(static_cast<float>(renderTargetProxy_->width()),
                                         static_cast<float>(renderTargetProxy_->height()));
  if (stencilAcquired && !unbounded && !bounds.isEmpty() && bounds.intersect(targetBounds)) {
    Rect area = Rect::MakeLTRB(std::floor(bounds.left), std::floor(bounds.top), std::ceil(bounds.right),
                               std::ceil(bounds.bottom));
    area = renderTargetProxy_->getOriginTransform().mapRect(area);
    descriptor.depthStencilAttachment.clearRect = area;
  }
  auto pass = encoder->beginRenderPass(descriptor);
  if (pass == nullptr) {
    PrintError("OpsRenderTask::execute() Failed to initialize the render pass!");
    return;
  }
  for (size_t i = 0; i < count_; ++i) {
    auto* op = ops_[i];
    if (op == nullptr) continue;
    if (stencilAcquired || !op->needsStencil()) op->execute(pass.get(), renderTarget.get());
    op->~DrawOp();
    ops_[i] = nullptr;
  }
  pass->end();
}

}  // namespace vexa
