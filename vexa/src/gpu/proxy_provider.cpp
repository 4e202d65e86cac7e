#include "vexa/src/gpu/proxy_provider.h"

#include <cmath>
#include <cstring>

#include "vexa/src/core/print_error.h"
#include "vexa/src/core/saturate.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/gpu.h"
#include "vexa/src/gpu/hardware_buffer.h"
#include "vexa/src/gpu/point_instance_provider.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/resource_task.h"
#include "vexa/src/gpu/texture_view.h"

namespace vexa {
namespace {

// Lets a generator write its vertices on the task pool.
class VertexGenerationTask final : public Task {
 public:
  VertexGenerationTask(VertexGenerator* generator, float* vertices)
      : generator_(generator), vertices_(vertices) {}
  ~VertexGenerationTask() override { release(); }

 protected:
  void onExecute() override {
    generator_->writeVertices(vertices_);
    release();
  }
  void onCancel() override { release(); }

 private:
  void release() {
    if (generator_ != nullptr) generator_->~VertexGenerator();
    generator_ = nullptr;
  }

  VertexGenerator* generator_ = nullptr;
  float* vertices_ = nullptr;
};

// A block of vertices whose writers may still run: getData waits for each.
class VertexBlockSource final : public DataSource<Data> {
 public:
  VertexBlockSource(std::shared_ptr<Data> data, std::vector<std::shared_ptr<Task>> tasks)
      : data_(std::move(data)), tasks_(std::move(tasks)) {}
  ~VertexBlockSource() override {
    for (auto& task : tasks_) task->cancel();
  }
  std::shared_ptr<Data> getData() const override {
    for (auto& task : tasks_) task->wait(0);
    return data_;
  }

 private:
  std::shared_ptr<Data> data_;
  std::vector<std::shared_ptr<Task>> tasks_;
};

template <typename T>
std::unique_ptr<DataSource<T>> MaybeAsync(std::unique_ptr<DataSource<T>> source, bool async) {
  if (!async) return source;
  return std::make_unique<AsyncDataSource<T>>(std::move(source));
}

UniqueKey AppendTag(const UniqueKey& key, uint32_t tag) {
  return UniqueKey::Append(key, &tag, 1);
}

uint32_t FloatBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The key extended by the offset of the shape's bounds from the pixel grid its geometry is made on.
UniqueKey AppendPlacement(const UniqueKey& key, float dx, float dy) {
  static const uint32_t kPlacementTag = UniqueID::Next();
  const uint32_t words[3] = {kPlacementTag, FloatBits(dx), FloatBits(dy)};
  return UniqueKey::Append(key, words, 3);
}

}  // namespace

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

void ProxyProvider::assignProxyUniqueKey(const std::shared_ptr<TextureProxy>& proxy, const UniqueKey& key,
                                         uint32_t renderFlags) {
  if (proxy == nullptr || key.empty()) return;
  addResourceProxy(proxy, key);
  if (renderFlags & RenderFlags::NoCacheKey) return;
  proxy->uniqueKey_ = key;
  if (proxy->resource_ != nullptr) proxy->resource_->assignUniqueKey(key);
}

std::shared_ptr<TextureProxy> ProxyProvider::wrapBackendTexture(const BackendTexture& backendTexture,
                                                                ImageOrigin origin, bool adopted) {
  auto view = TextureView::MakeFrom(context_, backendTexture, origin, adopted);
  if (view == nullptr) return nullptr;
  auto proxy = std::make_shared<TextureProxy>(view->width(), view->height(), view->format(),
                                              view->hasMipmaps(), view->origin());
  proxy->resource_ = std::move(view);
  addResourceProxy(proxy, {});
  return proxy;
}

std::shared_ptr<TextureProxy> ProxyProvider::findKeyedTextureProxy(const UniqueKey& key, int width,
                                                                   int height) {
  auto found = findOrWrapTextureProxy(key);
  if (found != nullptr) {
    found->width_ = width;
    found->height_ = height;
  }
  return found;
}

void ProxyProvider::registerDeferredProxy(const std::shared_ptr<TextureProxy>& proxy, const UniqueKey& key,
                                          BackingFit fit, uint32_t renderFlags) {
  if (fit == BackingFit::Approx) {
    proxy->backingStoreWidth_ = ApproxSize(proxy->width_);
    proxy->backingStoreHeight_ = ApproxSize(proxy->height_);
  }
  if (!(renderFlags & RenderFlags::NoCacheKey)) proxy->uniqueKey_ = key;
  addResourceProxy(proxy, key);
}

std::shared_ptr<GPUBufferProxy> ProxyProvider::createIndexBufferProxy(
    std::unique_ptr<DataSource<Data>> source, uint32_t renderFlags) {
  if (source == nullptr) return nullptr;
  if (!(renderFlags & RenderFlags::NoAsyncTasks)) {
    source = std::make_unique<AsyncDataSource<Data>>(std::move(source));
  }
  auto proxy = std::make_shared<GPUBufferProxy>();
  addResourceProxy(proxy, {});
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  context_->drawingManager()->addResourceTask(
      drawingBuffer->make<GPUBufferUploadTask>(proxy, 0, std::move(source)));
  return proxy;
}

std::shared_ptr<TextureProxy> ProxyProvider::createTextureProxy(
    std::shared_ptr<DataSource<ImageBuffer>> source, int width, int height, bool alphaOnly, bool mipmapped) {
  auto proxy =
      std::make_shared<TextureProxy>(width, height, alphaOnly ? PixelFormat::ALPHA_8 : PixelFormat::Unknown,
                                     mipmapped, ImageOrigin::TopLeft);
  addResourceProxy(proxy, {});
  auto* manager = context_->drawingManager();
  auto* drawingBuffer = manager->getDrawingBuffer();
  manager->addResourceTask(drawingBuffer->make<TextureUploadTask>(proxy, std::move(source), mipmapped));
  manager->addGenerateMipmapsTask(proxy);
  return proxy;
}

std::shared_ptr<TextureProxy> ProxyProvider::createTextureProxy(std::shared_ptr<ImageBuffer> imageBuffer,
                                                                bool mipmapped) {
  if (imageBuffer == nullptr) return nullptr;
  const int width = imageBuffer->width();
  const int height = imageBuffer->height();
  const bool alphaOnly = imageBuffer->isAlphaOnly();
  auto source = std::make_shared<DataWrapper<ImageBuffer>>(std::move(imageBuffer));
  return createTextureProxy(std::move(source), width, height, alphaOnly, mipmapped);
}

std::shared_ptr<TextureProxy> ProxyProvider::createTextureProxy(std::shared_ptr<ImageGenerator> generator,
                                                                bool mipmapped, uint32_t renderFlags) {
  if (generator == nullptr) return nullptr;
  const int width = generator->width();
  const int height = generator->height();
  const bool alphaOnly = generator->isAlphaOnly();
  std::shared_ptr<DataSource<ImageBuffer>> source = ImageGeneratorSource::MakeFrom(
      std::move(generator), !mipmapped, !(renderFlags & RenderFlags::NoAsyncTasks));
  if (source == nullptr) return nullptr;
  return createTextureProxy(std::move(source), width, height, alphaOnly, mipmapped);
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
  if (auto found = findKeyedTextureProxy(key, width, height)) return found;
  auto proxy = std::make_shared<DeferredTextureProxy>(width, height, format, mipmapped, origin);
  registerDeferredProxy(proxy, key, fit, renderFlags);
  return proxy;
}

std::shared_ptr<RenderTargetProxy> ProxyProvider::createRenderTargetProxy(const UniqueKey& key, int width,
                                                                          int height, PixelFormat format,
                                                                          int sampleCount, bool mipmapped,
                                                                          ImageOrigin origin, BackingFit fit,
                                                                          uint32_t renderFlags) {
  if (!TextureView::CheckSizeAndFormat(context_, width, height, format)) return nullptr;
  if (auto found = findKeyedTextureProxy(key, width, height)) return found->asRenderTargetProxy();
  auto* gpu = context_->gpu();
  if (!gpu->isFormatRenderable(format)) return nullptr;
  sampleCount = gpu->getSampleCount(sampleCount, format);
  auto proxy = std::make_shared<TextureRenderTargetProxy>(width, height, format, sampleCount, mipmapped,
                                                          origin, false);
  proxy->setWeakThis(proxy);
  registerDeferredProxy(proxy, key, fit, renderFlags);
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

std::shared_ptr<VertexBufferView> ProxyProvider::createVertexBuffer(VertexGenerator* generator,
                                                                    uint32_t renderFlags) {
  if (generator == nullptr) return nullptr;
  auto* allocator = context_->drawingManager()->getDrawingBuffer()->vertexAllocator();
  const size_t size = generator->vertexFloatCount() * sizeof(float);
  const auto before = allocator->currentBlock();
  auto* vertices = static_cast<float*>(allocator->allocate(size));
  if (vertices == nullptr) {
    PrintError("ProxyProvider::createVertexBuffer() Failed to allocate memory!");
    generator->~VertexGenerator();
    return nullptr;
  }
  size_t offset = before.second;
  if (before.first != nullptr && allocator->currentBlock().first != before.first) {
    uploadSharedVertexBlock(Data::MakeWithoutCopy(before.first, before.second));
    offset = 0;
  }
  if (renderFlags & RenderFlags::NoAsyncTasks) {
    generator->writeVertices(vertices);
    generator->~VertexGenerator();
  } else {
    auto task = std::make_shared<VertexGenerationTask>(generator, vertices);
    Task::run(task);
    sharedVertexTasks_.push_back(std::move(task));
  }
  if (sharedVertexBuffer_ == nullptr) {
    sharedVertexBuffer_ = std::make_shared<GPUBufferProxy>();
    addResourceProxy(sharedVertexBuffer_, {});
  }
  return std::make_shared<VertexBufferView>(VertexBufferView{sharedVertexBuffer_, offset, size});
}

std::shared_ptr<VertexBufferView> ProxyProvider::createInstanceBufferProxy(PointInstanceProvider* provider) {
  if (provider == nullptr || provider->dataSize() == 0) {
    if (provider != nullptr) provider->~PointInstanceProvider();
    return nullptr;
  }
  auto* allocator = context_->drawingManager()->getDrawingBuffer()->instanceAllocator();
  const size_t size = provider->dataSize();
  const auto before = allocator->currentBlock();
  auto* instances = static_cast<float*>(allocator->allocate(size));
  if (instances == nullptr) {
    PrintError("ProxyProvider::createInstanceBufferProxy() Failed to allocate memory!");
    provider->~PointInstanceProvider();
    return nullptr;
  }
  size_t offset = before.second;
  if (before.first != nullptr && allocator->currentBlock().first != before.first) {
    uploadSharedInstanceBlock(Data::MakeWithoutCopy(before.first, before.second));
    offset = 0;
  }
  provider->writeInstances(instances);
  provider->~PointInstanceProvider();
  if (sharedInstanceBuffer_ == nullptr) {
    sharedInstanceBuffer_ = std::make_shared<GPUBufferProxy>();
    addResourceProxy(sharedInstanceBuffer_, {});
  }
  return std::make_shared<VertexBufferView>(VertexBufferView{sharedInstanceBuffer_, offset, size});
}

void ProxyProvider::uploadSharedVertexBlock(std::shared_ptr<Data> block) {
  auto source = std::make_unique<VertexBlockSource>(std::move(block), std::move(sharedVertexTasks_));
  sharedVertexTasks_.clear();
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  context_->drawingManager()->addResourceTask(
      drawingBuffer->make<GPUBufferUploadTask>(sharedVertexBuffer_, 1, std::move(source)));
  sharedVertexBuffer_ = nullptr;
}

void ProxyProvider::uploadSharedInstanceBlock(std::shared_ptr<Data> block) {
  auto source = std::make_unique<DataWrapper<Data>>(std::move(block));
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  context_->drawingManager()->addResourceTask(
      drawingBuffer->make<GPUBufferUploadTask>(sharedInstanceBuffer_, 1, std::move(source)));
  sharedInstanceBuffer_ = nullptr;
}

void ProxyProvider::flushSharedVertexBuffer() {
  if (sharedVertexBuffer_ == nullptr) return;
  const auto block = context_->drawingManager()->getDrawingBuffer()->vertexAllocator()->currentBlock();
  uploadSharedVertexBlock(Data::MakeWithoutCopy(block.first, block.second));
}

void ProxyProvider::flushSharedInstanceBuffer() {
  if (sharedInstanceBuffer_ == nullptr) return;
  const auto block = context_->drawingManager()->getDrawingBuffer()->instanceAllocator()->currentBlock();
  uploadSharedInstanceBlock(Data::MakeWithoutCopy(block.first, block.second));
}

std::shared_ptr<GPUBufferProxy> ProxyProvider::findOrWrapGPUBufferProxy(const UniqueKey& key) {
  if (auto proxy = findProxy(key)) return std::dynamic_pointer_cast<GPUBufferProxy>(proxy);
  if (key.empty()) return nullptr;
  auto resource = context_->resourceCache()->findUniqueResource(key);
  if (resource == nullptr) return nullptr;
  auto proxy = std::make_shared<GPUBufferProxy>();
  proxy->resource_ = std::move(resource);
  addResourceProxy(proxy, key);
  return proxy;
}

void ProxyProvider::purgeExpiredProxies() {
  for (auto it = proxyMap_.begin(); it != proxyMap_.end();) {
    it = it->second.expired() ? proxyMap_.erase(it) : std::next(it);
  }
}

std::shared_ptr<GPUBufferProxy> ProxyProvider::makeKeyedBufferProxy(const UniqueKey& key,
                                                                    uint32_t renderFlags) {
  auto proxy = std::make_shared<GPUBufferProxy>();
  if (!(renderFlags & RenderFlags::NoCacheKey)) proxy->uniqueKey_ = key;
  addResourceProxy(proxy, key);
  return proxy;
}

void ProxyProvider::addTask(ResourceTask* task) {
  if (task != nullptr) context_->drawingManager()->addResourceTask(task);
}

std::shared_ptr<GPUShapeProxy> ProxyProvider::createGPUShapeProxy(std::shared_ptr<Shape> shape, AAType aaType,
                                                                  const Rect& clipBounds,
                                                                  uint32_t renderFlags) {
  static const uint32_t kInverseFillTag = UniqueID::Next();
  static const uint32_t kNonAntialiasTag = UniqueID::Next();
  static const uint32_t kTrianglesTag = UniqueID::Next();
  static const uint32_t kMaskTextureTag = UniqueID::Next();
  if (shape == nullptr) return nullptr;
  Rect bounds = shape->getBounds();
  UniqueKey key = shape->getUniqueKey();
  const bool inverse = shape->isInverseFillType();
  if (inverse) {
    const uint32_t words[5] = {
        kInverseFillTag, FloatBits(clipBounds.left - bounds.left), FloatBits(clipBounds.top - bounds.top),
        FloatBits(clipBounds.right - bounds.left), FloatBits(clipBounds.bottom - bounds.top)};
    key = UniqueKey::Append(key, words, 5);
  }
  if (aaType != AAType::None) {
    bounds.outset(1, 1);
  } else {
    key = AppendTag(key, kNonAntialiasTag);
  }
  Rect area = inverse ? clipBounds : bounds;
  area = Rect::MakeLTRB(std::floor(area.left), std::floor(area.top), std::ceil(area.right),
                        std::ceil(area.bottom));
  // Shape keys leave translations out, so the key names where the shape lies inside its pixels.
  key = AppendPlacement(key, bounds.left - area.left, bounds.top - area.top);
  auto result = std::make_shared<GPUShapeProxy>();
  result->drawingMatrix = Matrix::MakeTrans(area.left, area.top);
  const auto trianglesKey = AppendTag(key, kTrianglesTag);
  const auto textureKey = AppendTag(key, kMaskTextureTag);
  result->triangles = findOrWrapGPUBufferProxy(trianglesKey);
  result->texture = findOrWrapTextureProxy(textureKey);
  if (result->triangles != nullptr || result->texture != nullptr) return result;
  auto placed = Shape::ApplyMatrix(std::move(shape), Matrix::MakeTrans(-area.left, -area.top));
  const int width = SaturateToInt32(area.right - area.left);
  const int height = SaturateToInt32(area.bottom - area.top);
  std::unique_ptr<DataSource<ShapeBuffer>> rasterizer =
      std::make_unique<ShapeRasterizer>(width, height, std::move(placed), static_cast<int>(aaType));
  rasterizer = MaybeAsync(std::move(rasterizer), !(renderFlags & RenderFlags::NoAsyncTasks));
  result->triangles = makeKeyedBufferProxy(trianglesKey, renderFlags);
  // The mask is uploaded without mipmaps, so the proxy does not claim any.
  auto texture =
      std::make_shared<TextureProxy>(width, height, PixelFormat::ALPHA_8, false, ImageOrigin::TopLeft);
  if (!(renderFlags & RenderFlags::NoCacheKey)) texture->uniqueKey_ = textureKey;
  addResourceProxy(texture, textureKey);
  result->texture = texture;
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  addTask(drawingBuffer->make<ShapeBufferUploadTask>(result->triangles, texture, std::move(rasterizer)));
  return result;
}

std::shared_ptr<GPUHairlineProxy> ProxyProvider::createGPUHairlineProxy(std::shared_ptr<Shape> shape,
                                                                        bool hasCap, uint32_t renderFlags) {
  static const uint32_t kCapTag = UniqueID::Next();
  static const uint32_t kLineTag = UniqueID::Next();
  static const uint32_t kQuadTag = UniqueID::Next();
  if (shape == nullptr) return nullptr;
  const Rect bounds = shape->getBounds();
  const float left = std::floor(bounds.left);
  const float top = std::floor(bounds.top);
  auto result = std::make_shared<GPUHairlineProxy>();
  result->drawingMatrix = Matrix::MakeTrans(left, top);
  auto placed = Shape::ApplyMatrix(std::move(shape), Matrix::MakeTrans(-left, -top));
  if (placed == nullptr) return nullptr;
  UniqueKey key = AppendPlacement(placed->getUniqueKey(), bounds.left - left, bounds.top - top);
  if (hasCap) key = AppendTag(key, kCapTag);
  const auto lineKey = AppendTag(key, kLineTag);
  const auto quadKey = AppendTag(key, kQuadTag);
  result->lineVertexBuffer = findOrWrapGPUBufferProxy(lineKey);
  result->quadVertexBuffer = findOrWrapGPUBufferProxy(quadKey);
  if (result->lineVertexBuffer != nullptr || result->quadVertexBuffer != nullptr) return result;
  auto generator = std::make_unique<HairlineGenerator>(std::move(placed), hasCap);
  const bool async = !(renderFlags & RenderFlags::NoAsyncTasks) && generator->shouldRunAsync();
  auto source = MaybeAsync<HairlineBuffer>(std::move(generator), async);
  result->lineVertexBuffer = makeKeyedBufferProxy(lineKey, renderFlags);
  result->quadVertexBuffer = makeKeyedBufferProxy(quadKey, renderFlags);
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  addTask(drawingBuffer->make<HairlineBufferUploadTask>(result->lineVertexBuffer, result->quadVertexBuffer,
                                                        std::move(source)));
  return result;
}

std::shared_ptr<GPUMeshProxy> ProxyProvider::createGPUMeshProxy(std::shared_ptr<Mesh> mesh,
                                                                uint32_t renderFlags,
                                                                std::shared_ptr<ColorSpace> dstColorSpace) {
  static const uint32_t kVertexTag = UniqueID::Next();
  static const uint32_t kIndexTag = UniqueID::Next();
  if (mesh == nullptr) return nullptr;
  const UniqueKey key = mesh->uniqueKey();
  const MeshInfo info = MeshInfo::From(*mesh);
  auto meshProxy = std::make_shared<GPUMeshProxy>(context_, mesh, info);
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  const auto vertexKey = AppendTag(key, kVertexTag);
  meshProxy->vertexBuffer = findOrWrapGPUBufferProxy(vertexKey);
  if (meshProxy->vertexBuffer == nullptr) {
    meshProxy->vertexBuffer = makeKeyedBufferProxy(vertexKey, renderFlags);
    if (mesh->isFromShape()) {
      const auto& shape = static_cast<const ShapeMesh*>(mesh.get())->shape();
      std::unique_ptr<DataSource<Data>> source =
          std::make_unique<ShapeTriangulator>(shape, info.antiAlias ? 1 : 0);
      source = MaybeAsync(std::move(source), !(renderFlags & RenderFlags::NoAsyncTasks));
      addTask(
          drawingBuffer->make<ShapeMeshBufferUploadTask>(meshProxy->vertexBuffer, std::move(source), mesh));
    } else {
      addTask(
          drawingBuffer->make<MeshVertexBufferUploadTask>(meshProxy->vertexBuffer, meshProxy, dstColorSpace));
    }
  }
  if (info.indexCount > 0) {
    const auto indexKey = AppendTag(key, kIndexTag);
    meshProxy->indexBuffer = findOrWrapGPUBufferProxy(indexKey);
    if (meshProxy->indexBuffer == nullptr) {
      meshProxy->indexBuffer = makeKeyedBufferProxy(indexKey, renderFlags);
      addTask(drawingBuffer->make<MeshIndexBufferUploadTask>(meshProxy->indexBuffer, meshProxy));
    }
  }
  return meshProxy;
}

std::shared_ptr<StencilCoverPathProxy> ProxyProvider::createStencilCoverPathProxy(
    std::shared_ptr<Shape> shape, uint32_t renderFlags) {
  static const uint32_t kStencilCoverTag = UniqueID::Next();
  if (shape == nullptr) return nullptr;
  const auto key = AppendTag(shape->getUniqueKey(), kStencilCoverTag);
  auto result = std::make_shared<StencilCoverPathProxy>();
  result->vertexBuffer = findOrWrapGPUBufferProxy(key);
  if (result->vertexBuffer != nullptr) return result;
  std::unique_ptr<DataSource<StencilCoverPathBuffer>> source =
      std::make_unique<StencilCoverPathGenerator>(std::move(shape));
  source = MaybeAsync(std::move(source), !(renderFlags & RenderFlags::NoAsyncTasks));
  result->vertexBuffer = makeKeyedBufferProxy(key, renderFlags);
  auto* drawingBuffer = context_->drawingManager()->getDrawingBuffer();
  addTask(drawingBuffer->make<StencilCoverPathUploadTask>(result->vertexBuffer, std::move(source)));
  return result;
}

}  // namespace vexa
