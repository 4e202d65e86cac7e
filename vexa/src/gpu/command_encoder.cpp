#include "vexa/src/gpu/command_encoder.h"

#include "vexa/src/core/print_error.h"

namespace vexa {

void RenderPass::end() {
  if (ended_) return;
  onEnd();
  ended_ = true;
}

std::shared_ptr<RenderPass> CommandEncoder::beginRenderPass(const RenderPassDescriptor& descriptor) {
  if (currentPass_ != nullptr && !currentPass_->isEnded()) {
    PrintError("CommandEncoder::beginRenderPass() Cannot begin a new render pass while one is active!");
    return nullptr;
  }
  currentPass_ = onBeginRenderPass(descriptor);
  return currentPass_;
}

std::shared_ptr<CommandBuffer> CommandEncoder::finish() {
  if (currentPass_ != nullptr && !currentPass_->isEnded()) {
    PrintError("CommandEncoder::finish() Cannot finish command encoder while a render pass is active!");
    return nullptr;
  }
  currentPass_ = nullptr;
  return onFinish();
}

}  // namespace vexa
