#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/image_buffer.h"
#include "vexa/src/core/image_generator.h"
#include "vexa/src/core/mesh.h"
#include "vexa/src/core/shape.h"
#include "vexa/src/core/unique_id.h"
#include "vexa/src/gpu/aa_type.h"
#include "vexa/src/gpu/data_source.h"
#include "vexa/src/gpu/gpu_mesh_proxy.h"
#include "vexa/src/gpu/gpu_shape_proxy.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/vertex_generator.h"

namespace vexa {

class Context;
class PointInstanceProvider;
class ResourceTask;
class Task;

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
  // Registers proxy under key so findProxy finds it; unless renderFlags has NoCacheKey, the proxy
  // and its texture (now or once made) carry the key too, so the resource cache finds the texture.
  void assignProxyUniqueKey(const std::shared_ptr<TextureProxy>& proxy, const UniqueKey& key,
                            uint32_t renderFlags = 0);
  // A texture the application made, wrapped at once (adopted: deleted with the proxy's texture);
  // null when it cannot be wrapped.
  std::shared_ptr<TextureProxy> wrapBackendTexture(const BackendTexture& backendTexture,
                                                   ImageOrigin origin = ImageOrigin::TopLeft,
                                                   bool adopted = false);
  // An index buffer uploaded from the source (computed on the task pool unless NoAsyncTasks).
  std::shared_ptr<GPUBufferProxy> createIndexBufferProxy(std::unique_ptr<DataSource<Data>> source,
                                                         uint32_t renderFlags = 0);
  // A texture uploaded from pixels: from a source, an image buffer or an image generator.
  std::shared_ptr<TextureProxy> createTextureProxy(std::shared_ptr<DataSource<ImageBuffer>> source, int width,
                                                   int height, bool alphaOnly, bool mipmapped = false);
  std::shared_ptr<TextureProxy> createTextureProxy(std::shared_ptr<ImageBuffer> imageBuffer,
                                                   bool mipmapped = false);
  std::shared_ptr<TextureProxy> createTextureProxy(std::shared_ptr<ImageGenerator> generator,
                                                   bool mipmapped = false, uint32_t renderFlags = 0);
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
  // The vertices of a generator (placed in the drawing allocator, destroyed in place once it
  // wrote), in the current shared vertex block; written on the task pool unless NoAsyncTasks.
  std::shared_ptr<VertexBufferView> createVertexBuffer(VertexGenerator* generator, uint32_t renderFlags = 0);
  // The instances of a provider (destroyed in place once written), in the current shared
  // instance block.
  std::shared_ptr<VertexBufferView> createInstanceBufferProxy(PointInstanceProvider* provider);
  // Close the current shared blocks: they upload when the drawing buffer is submitted.
  void flushSharedVertexBuffer();
  void flushSharedInstanceBuffer();
  std::shared_ptr<GPUBufferProxy> findOrWrapGPUBufferProxy(const UniqueKey& key);

  // The geometry of a filled shape (triangles or a mask, computed on the task pool unless
  // NoAsyncTasks) over its rounded-out bounds, outset by a pixel with anti-aliasing; inverse fills
  // cover clipBounds. Found again by the shape's key while its proxy or resource lives. Null for a
  // null shape.
  std::shared_ptr<GPUShapeProxy> createGPUShapeProxy(std::shared_ptr<Shape> shape, AAType aaType,
                                                     const Rect& clipBounds, uint32_t renderFlags);
  // The line and quadratic bands of a hairline; hasCap for round and square caps.
  std::shared_ptr<GPUHairlineProxy> createGPUHairlineProxy(std::shared_ptr<Shape> shape, bool hasCap,
                                                           uint32_t renderFlags);
  // The vertex buffer (and index buffer when the mesh has indices) of a mesh, colours converted
  // into dstColorSpace.
  std::shared_ptr<GPUMeshProxy> createGPUMeshProxy(std::shared_ptr<Mesh> mesh, uint32_t renderFlags,
                                                   std::shared_ptr<ColorSpace> dstColorSpace);
  // The stencil triangles of a path drawn by stencil-then-cover.
  std::shared_ptr<StencilCoverPathProxy> createStencilCoverPathProxy(std::shared_ptr<Shape> shape,
                                                                     uint32_t renderFlags);
  void purgeExpiredProxies();

 private:
  void addResourceProxy(const std::shared_ptr<ResourceProxy>& proxy, const UniqueKey& key);
  // The proxy registered or cached under key, given the newly asked size; null when none.
  std::shared_ptr<TextureProxy> findKeyedTextureProxy(const UniqueKey& key, int width, int height);
  // Sets the backing size for the fit and the key, and registers the new proxy.
  void registerDeferredProxy(const std::shared_ptr<TextureProxy>& proxy, const UniqueKey& key, BackingFit fit,
                             uint32_t renderFlags);

  // A new buffer proxy registered under key, which it takes as its own unless NoCacheKey.
  std::shared_ptr<GPUBufferProxy> makeKeyedBufferProxy(const UniqueKey& key, uint32_t renderFlags);
  void addTask(ResourceTask* task);

  void uploadSharedVertexBlock(std::shared_ptr<Data> block);
  void uploadSharedInstanceBlock(std::shared_ptr<Data> block);

  Context* context_ = nullptr;
  std::unordered_map<ResourceKey, std::weak_ptr<ResourceProxy>, ResourceKeyHasher> proxyMap_;
  std::shared_ptr<GPUBufferProxy> sharedVertexBuffer_;
  std::vector<std::shared_ptr<Task>> sharedVertexTasks_;
  std::shared_ptr<GPUBufferProxy> sharedInstanceBuffer_;
};

}  // namespace vexa
