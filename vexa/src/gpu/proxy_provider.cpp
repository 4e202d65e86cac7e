#include "vexa/src/gpu/proxy_provider.h"

#include "vexa/src/core/print_error.h"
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

}  // namespace vexa
