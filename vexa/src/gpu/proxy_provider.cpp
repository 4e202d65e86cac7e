#include "vexa/src/gpu/proxy_provider.h"

#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/hardware_buffer.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/resource_task.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {

int ProxyProvider::ApproxSize(int size) {
  const int s = std::max(size, 16);
  if ((s & (s - 1)) == 0) return s;
  int p = 1;
  while (p < s) p <<= 1;
  const int threeQuarters = p / 2 + p / 4;
  if (size >= 1025 && s <= threeQuarters) return threeQuarters;
  return p;
}

void ProxyProvider::addResourceProxy(const std::shared_ptr<ResourceProxy>& proxy, const UniqueKey& key) {
  proxy->context_ = context_;
  if (!key.empty()) proxyMap_[key] = proxy;
}

std::shared_ptr<ResourceProxy> ProxyProvider::findProxy(const UniqueKey& key) {
  if (key.empty()) return nullptr;
  auto found = proxyMap_.find(key);
  if (found == proxyMap_.end()) return nullptr;
  if (auto proxy = found->second.lock()) return proxy;
  proxyMap_.erase(found);
  return nullptr;
}

std::shared_ptr<TextureProxy> ProxyProvider::findOrWrapTextureProxy(const UniqueKey& key) {
  if (auto proxy = findProxy(key)) return std::dynamic_pointer_cast<TextureProxy>(proxy);
  if (key.empty()) return nullptr;
  auto resource = context_->resourceCache()->findUniqueResource(key);
  if (resource == nullptr) return nullptr;
  auto view = std::static_pointer_cast<TextureView>(resource);
  std::shared_ptr<TextureProxy> proxy;
  if (auto target = view->asRenderTarget()) {
    auto renderProxy = std::make_shared<TextureRenderTargetProxy>(
        view->width(), view->height(), target->format(), target->sampleCount(), view->hasMipmaps(),
        view->origin(), target->externallyOwned());
    renderProxy->setWeakThis(renderProxy);
    proxy = renderProxy;
  } else {
    proxy = std::make_shared<TextureProxy>(view->width(), view->height(),
                                           view->isYUV() ? PixelFormat::Unknown : view->format(),
                                           view->hasMipmaps(), view->origin());
  }
  proxy->resource_ = resource;
  addResourceProxy(proxy, key);
  return proxy;
}

std::shared_ptr<GPUBufferProxy> ProxyProvider::createReadbackBufferProxy(size_t size) {
  if (size == 0) return nullptr;
  auto proxy = std::make_shared<GPUBufferProxy>();
  addResourceProxy(proxy, {});
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  auto* task = drawingBuffer->make<ReadbackBufferCreateTask>(proxy, size);
  context_->drawingManager()->addResourceTask(task);
  return proxy;
}

std::shared_ptr<TextureProxy> ProxyProvider::createTextureProxy(const UniqueKey& key, int width, int height,
                                                                PixelFormat format, bool mipmapped,
                                                                ImageOrigin origin, BackingFit fit,
                                                                uint32_t renderFlags) {
  if (!TextureView::CheckSizeAndFormat(context_, width, height, format)) return nullptr;
  if (auto found = findOrWrapTextureProxy(key)) {
    found->width_ = width;
    found->height_ = height;
    return found;
  }
  auto proxy = std::make_shared<DeferredTextureProxy>(width, height, format, mipmapped, origin);
  if (fit == BackingFit::Approx) {
    proxy->backingStoreWidth_ = ApproxSize(width);
    proxy->backingStoreHeight_ = ApproxSize(height);
  }
  if (!(renderFlags & RenderFlags::NoCacheKey)) proxy->uniqueKey_ = key;
  addResourceProxy(proxy, key);
  return proxy;
}

std::shared_ptr<RenderTargetProxy> ProxyProvider::createRenderTargetProxy(const UniqueKey& key, int width,
                                                                          int height, PixelFormat format,
                                                                          int sampleCount, bool mipmapped,
                                                                          ImageOrigin origin, BackingFit fit,
                                                                          uint32_t renderFlags) {
  if (!TextureView::CheckSizeAndFormat(context_, width, height, format)) return nullptr;
  if (auto found = findOrWrapTextureProxy(key)) {
    found->width_ = width;
    found->height_ = height;
    return found->asRenderTargetProxy();
  }
  auto* gpu = context_->gpu();
  if (!gpu->isFormatRenderable(format)) return nullptr;
  sampleCount = gpu->getSampleCount(sampleCount, format);
  auto proxy = std::make_shared<TextureRenderTargetProxy>(width, height, format, sampleCount, mipmapped,
                                                          origin, false);
  proxy->setWeakThis(proxy);
  if (fit == BackingFit::Approx) {
    proxy->backingStoreWidth_ = ApproxSize(width);
    proxy->backingStoreHeight_ = ApproxSize(height);
  }
  if (!(renderFlags & RenderFlags::NoCacheKey)) proxy->uniqueKey_ = key;
  addResourceProxy(proxy, key);
  return proxy;
}

std::shared_ptr<TextureProxy> ProxyProvider::createTextureProxy(HardwareBufferRef hardwareBuffer) {
  const auto info = HardwareBufferGetInfo(hardwareBuffer);
  if (info.format == HardwareBufferFormat::Unknown) return nullptr;
  const auto format =
      info.format == HardwareBufferFormat::ALPHA_8 ? PixelFormat::ALPHA_8 : PixelFormat::Unknown;
  auto proxy = std::make_shared<HardwareBufferTextureProxy>(hardwareBuffer, info.width, info.height, format);
  addResourceProxy(proxy, {});
  return proxy;
}

std::shared_ptr<RenderTargetProxy> ProxyProvider::wrapBackendRenderTarget(
    const BackendTexture& backendTexture, int sampleCount, ImageOrigin origin, bool adopted) {
  const auto format = backendTexture.format();
  auto* gpu = context_->gpu();
  if (format == PixelFormat::Unknown || !gpu->isFormatRenderable(format)) return nullptr;
  sampleCount = gpu->getSampleCount(sampleCount, format);
  auto proxy =
      std::make_shared<BackendTextureRenderTargetProxy>(backendTexture, format, sampleCount, origin, adopted);
  proxy->setWeakThis(proxy);
  addResourceProxy(proxy, {});
  if (proxy->getRenderTarget() == nullptr) return nullptr;
  return proxy;
}

void ProxyProvider::purgeExpiredProxies() {
  for (auto it = proxyMap_.begin(); it != proxyMap_.end();) {
    it = it->second.expired() ? proxyMap_.erase(it) : std::next(it);
  }
}

}  // namespace vexa
