#pragma once

#include <memory>
#include <unordered_map>

#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"

namespace vexa {

class Context;

enum class BackingFit : uint32_t { Exact = 0, Approx = 1 };

namespace RenderFlags {
constexpr uint32_t NoCacheKey = 1;
constexpr uint32_t NoAsyncTasks = 2;
}  // namespace RenderFlags

// Makes every proxy of a context and finds proxies again by unique key. Used on the context's
// thread.
class ProxyProvider {
 public:
  explicit ProxyProvider(Context* context) : context_(context) {}

  // The backing size of one side with approximate fit: at least 16, a power of two or, from 1025
  // on, three quarters of one when that is enough.
  static int ApproxSize(int size);

  std::shared_ptr<ResourceProxy> findProxy(const UniqueKey& key);
  std::shared_ptr<TextureProxy> findOrWrapTextureProxy(const UniqueKey& key);
  // A read-back buffer of size bytes, made when the current drawing buffer is submitted.
  std::shared_ptr<GPUBufferProxy> createReadbackBufferProxy(size_t size);
  // A texture whose pixels come from later drawing or copies.
  std::shared_ptr<TextureProxy> createTextureProxy(const UniqueKey& key, int width, int height,
                                                   PixelFormat format, bool mipmapped = false,
                                                   ImageOrigin origin = ImageOrigin::TopLeft,
                                                   BackingFit fit = BackingFit::Exact,
                                                   uint32_t renderFlags = 0);
  std::shared_ptr<RenderTargetProxy> createRenderTargetProxy(const UniqueKey& key, int width, int height,
                                                             PixelFormat format, int sampleCount = 1,
                                                             bool mipmapped = false,
                                                             ImageOrigin origin = ImageOrigin::TopLeft,
                                                             BackingFit fit = BackingFit::Exact,
                                                             uint32_t renderFlags = 0);
  // A proxy over a hardware buffer; its texture is made on first use. Null for an unsupported
  // buffer.
  std::shared_ptr<TextureProxy> createTextureProxy(HardwareBufferRef hardwareBuffer);
  // A render target over a texture the application made, made at once; null when the GPU cannot
  // render to it.
  std::shared_ptr<RenderTargetProxy> wrapBackendRenderTarget(const BackendTexture& backendTexture,
                                                             int sampleCount = 1,
                                                             ImageOrigin origin = ImageOrigin::TopLeft,
                                                             bool adopted = false);
  void purgeExpiredProxies();

 private:
  void addResourceProxy(const std::shared_ptr<ResourceProxy>& proxy, const UniqueKey& key);

  Context* context_ = nullptr;
  std::unordered_map<ResourceKey, std::weak_ptr<ResourceProxy>, ResourceKeyHasher> proxyMap_;
};

}  // namespace vexa
