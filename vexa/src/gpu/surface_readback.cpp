#include "vexa/src/gpu/surface_readback.h"

#include <cstdlib>
#include <cstring>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target_proxy.h"

namespace vexa {

std::shared_ptr<SurfaceReadback> SurfaceReadback::Record(std::shared_ptr<RenderTargetProxy> renderTarget,
                                                         const Rect& rect, AlphaType alphaType) {
  if (renderTarget == nullptr) return nullptr;
  auto* context = renderTarget->getContext();
  Rect bounds = rect;
  if (context == nullptr ||
      !bounds.intersect(Rect::MakeWH(static_cast<float>(renderTarget->width()),
                                     static_cast<float>(renderTarget->height()))) ||
      bounds != rect) {
    return nullptr;
  }
  const auto info = ImageInfo::Make(static_cast<int>(rect.width()), static_cast<int>(rect.height()),
                                    PixelFormatToColorType(renderTarget->format()), alphaType);
  if (info.isEmpty()) return nullptr;
  auto bufferProxy = context->proxyProvider()->createReadbackBufferProxy(info.rowBytes() * info.height());
  if (bufferProxy == nullptr) return nullptr;
  context->drawingManager()->addTransferPixelsTask(std::move(renderTarget), rect, bufferProxy);
  return std::make_shared<SurfaceReadback>(info, std::move(bufferProxy));
}

SurfaceReadback::SurfaceReadback(const ImageInfo& info, std::shared_ptr<GPUBufferProxy> bufferProxy)
    : info_(info), bufferProxy_(std::move(bufferProxy)) {}

SurfaceReadback::~SurfaceReadback() {
  std::free(pixels_);
}

std::shared_ptr<GPUBuffer> SurfaceReadback::currentBuffer() const {
  auto resource = std::static_pointer_cast<BufferResource>(bufferProxy_->resource());
  return resource == nullptr ? nullptr : resource->gpuBuffer();
}

bool SurfaceReadback::isReady(Context* context) {
  if (context != bufferProxy_->getContext()) {
    PrintError("SurfaceReadback::isReady() Context mismatch!");
    return false;
  }
  auto buffer = currentBuffer();
  return buffer != nullptr && buffer->isReady();
}

ReadbackStatus SurfaceReadback::status(Context* context) {
  if (context != bufferProxy_->getContext()) {
    PrintError("SurfaceReadback::status() Context mismatch!");
    return ReadbackStatus::Failed;
  }
  auto buffer = currentBuffer();
  if (buffer == nullptr) {
    context->flushAndSubmit(false);
    buffer = currentBuffer();
  }
  if (buffer == nullptr) return ReadbackStatus::Failed;
  return buffer->isReady() ? ReadbackStatus::Ready : ReadbackStatus::Pending;
}

std::shared_ptr<GPUBuffer> SurfaceReadback::getGPUBuffer(Context* context) {
  if (context != bufferProxy_->getContext()) {
    PrintError("SurfaceReadback::getGPUBuffer() Context mismatch!");
    return nullptr;
  }
  auto buffer = currentBuffer();
  if (buffer == nullptr) {
    context->flushAndSubmit(false);
    buffer = currentBuffer();
  }
  return buffer;
}

const void* SurfaceReadback::lockPixels(Context* context, bool flipY) {
  if (context != bufferProxy_->getContext()) {
    PrintError("SurfaceReadback::lockPixels() Context mismatch!");
    return nullptr;
  }
  if (locked_) {
    PrintError("SurfaceReadback::lockPixels() you must call unlockPixels() before locking again!");
    return nullptr;
  }
  auto buffer = currentBuffer();
  if (buffer != nullptr) {
    context->gpu()->queue()->waitUntilCompleted();
  } else {
    context->flushAndSubmit(true);
    buffer = currentBuffer();
    if (buffer == nullptr) {
      PrintError("SurfaceReadback::lockPixels() Failed to get readback buffer!");
      return nullptr;
    }
  }
  if (!buffer->isReady()) {
    buffer->waitReady();
    if (!buffer->isReady()) return nullptr;
  }
  auto* mapped = static_cast<const uint8_t*>(buffer->map(0, SIZE_MAX));
  if (mapped == nullptr) return nullptr;
  const void* result = mapped;
  if (flipY) {
    const size_t rowBytes = info_.rowBytes();
    const auto height = static_cast<size_t>(info_.height());
    pixels_ = std::malloc(rowBytes * height);
    if (pixels_ == nullptr) {
      buffer->unmap();
      return nullptr;
    }
    auto* out = static_cast<uint8_t*>(pixels_);
    for (size_t row = 0; row < height; ++row) {
      std::memcpy(out + row * rowBytes, mapped + (height - 1 - row) * rowBytes, rowBytes);
    }
    result = pixels_;
  }
  locked_ = true;
  return result;
}

void SurfaceReadback::unlockPixels(Context* context) {
  if (context != bufferProxy_->getContext()) {
    PrintError("SurfaceReadback::unlockPixels() Context mismatch!");
    return;
  }
  if (!locked_) return;
  locked_ = false;
  std::free(pixels_);
  pixels_ = nullptr;
  if (auto buffer = currentBuffer()) buffer->unmap();
}

}  // namespace vexa
