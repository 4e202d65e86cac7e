#include "vexa/src/gpu/render_task.h"

#include <algorithm>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

void GenerateMipmapsTask::execute(CommandEncoder* encoder) {
  auto view = textureProxy_->getTextureView();
  if (view == nullptr) {
    PrintError("GenerateMipmapsTask::execute() Failed to get texture view!");
    return;
  }
  encoder->generateMipmapsForTexture(view->getTexture());
}

void RenderTargetCopyTask::execute(CommandEncoder* encoder) {
  auto renderTarget = renderTargetProxy_->getRenderTarget();
  if (renderTarget == nullptr) {
    PrintError("RenderTargetCopyTask::execute() Failed to get the source render target!");
    return;
  }
  auto view = textureProxy_->getTextureView();
  if (view == nullptr) {
    PrintError("RenderTargetCopyTask::execute() Failed to get the dest texture view!");
    return;
  }
  auto source = renderTarget->getSampleTexture();
  auto destination = view->getTexture();
  const int width = std::min(destination->width(), source->width() - srcX_);
  const int height = std::min(destination->height(), source->height() - srcY_);
  const Rect rect = Rect::MakeLTRB(static_cast<float>(srcX_), static_cast<float>(srcY_),
                                   static_cast<float>(srcX_ + width), static_cast<float>(srcY_ + height));
  encoder->copyTextureToTexture(source, rect, destination, Point{0, 0});
  encoder->generateMipmapsForTexture(destination);
}

void TransferPixelsTask::execute(CommandEncoder* encoder) {
  auto renderTarget = renderTargetProxy_->getRenderTarget();
  if (renderTarget == nullptr) {
    PrintError("TransferPixelsTask::execute() Failed to get the source render target!");
    return;
  }
  auto resource = std::static_pointer_cast<BufferResource>(readbackBufferProxy_->resource());
  if (resource == nullptr) {
    PrintError("TransferPixelsTask::execute() Failed to get the dest readback buffer!");
    return;
  }
  encoder->copyTextureToBuffer(renderTarget->getSampleTexture(), srcRect_, resource->gpuBuffer(), 0, 0);
}

}  // namespace vexa
