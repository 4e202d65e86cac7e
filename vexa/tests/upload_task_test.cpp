#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/data_source.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// Bytes made when asked for, counting the requests.
class CountingSource final : public DataSource<Data> {
 public:
  CountingSource(std::atomic<int>* calls, size_t size) : calls_(calls), size_(size) {}
  std::shared_ptr<Data> getData() const override {
    ++*calls_;
    std::vector<uint16_t> indices(size_ / 2);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i);
    return Data::MakeWithCopy(indices.data(), size_);
  }

 private:
  std::atomic<int>* calls_;
  size_t size_;
};

// A 2 x 2 image whose pixels are made by the generator, in RGBA order.
class GradientGenerator final : public ImageGenerator {
 public:
  explicit GradientGenerator(bool async) : ImageGenerator(2, 2), async_(async) {}
  bool isAlphaOnly() const override { return false; }
  bool asyncSupport() const override { return async_; }
  std::shared_ptr<ImageBuffer> onMakeBuffer(bool) const override {
    ++made;
    auto buffer = PixelBuffer::Make(2, 2);
    auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
    for (int i = 0; i < 16; ++i) pixels[i] = static_cast<uint8_t>(i * 16);
    buffer->unlockPixels();
    return buffer;
  }
  mutable std::atomic<int> made{0};

 private:
  bool async_;
};

TEST(UploadTaskTest, IndexBuffersUploadOnlyWhenStillWanted) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* provider = context->proxyProvider();
  std::atomic<int> calls{0};
  auto proxy = provider->createIndexBufferProxy(std::make_unique<CountingSource>(&calls, 12),
                                                RenderFlags::NoAsyncTasks);
  auto dropped = provider->createIndexBufferProxy(std::make_unique<CountingSource>(&calls, 12),
                                                  RenderFlags::NoAsyncTasks);
  dropped = nullptr;
  EXPECT_EQ(calls, 0);
  context->flushAndSubmit(true);
  EXPECT_EQ(calls, 1);
  auto resource = std::static_pointer_cast<BufferResource>(proxy->resource());
  ASSERT_NE(resource, nullptr);
  EXPECT_EQ(resource->gpuBuffer()->usage(), GPUBufferUsage::INDEX);
  EXPECT_EQ(resource->gpuBuffer()->size(), 12u);

  auto empty = provider->createIndexBufferProxy(std::make_unique<CountingSource>(&calls, 0));
  CaptureStderr();
  context->flushAndSubmit(true);
  EXPECT_EQ(GetCapturedStderr(), "GPUBufferUploadTask::onMakeResource() Failed to get data!\n");
  EXPECT_EQ(empty->resource(), nullptr);
  EXPECT_EQ(provider->createIndexBufferProxy(nullptr), nullptr);
}

TEST(UploadTaskTest, TexturesFromImageBuffersAndGenerators) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* provider = context->proxyProvider();
  for (bool async : {false, true}) {
    auto generator = std::make_shared<GradientGenerator>(async);
    auto proxy = provider->createTextureProxy(generator, false);
    ASSERT_NE(proxy, nullptr);
    EXPECT_EQ(proxy->width(), 2);
    EXPECT_EQ(proxy->format(), PixelFormat::Unknown);
    // A generator that cannot decode on a worker decodes at once when asynchronous decoding is
    // asked for; one that can decodes on the task pool.
    if (!async) EXPECT_EQ(generator->made, 1);
    context->flushAndSubmit(true);
    EXPECT_EQ(generator->made, 1);
    auto view = proxy->getTextureView();
    ASSERT_NE(view, nullptr);
    auto pixels = ReadPixelsDirect(scope, view->getTexture().get());
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[5], 80);
  }
  auto buffer = PixelBuffer::Make(4, 4, true);
  std::memset(buffer->lockPixels(), 200, 16);
  buffer->unlockPixels();
  auto alpha = provider->createTextureProxy(buffer, true);
  ASSERT_NE(alpha, nullptr);
  EXPECT_TRUE(alpha->isAlphaOnly());
  context->flushAndSubmit(true);
  ASSERT_NE(alpha->getTextureView(), nullptr);
  EXPECT_TRUE(alpha->getTextureView()->hasMipmaps());
  EXPECT_EQ(provider->createTextureProxy(std::shared_ptr<ImageBuffer>()), nullptr);
}

TEST(DataSourceTest, AsyncSourcesRunOnceAndCancelWhenDropped) {
  std::atomic<int> calls{0};
  {
    AsyncDataSource<Data> source(std::make_unique<CountingSource>(&calls, 8));
    auto data = source.getData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->size(), 8u);
    EXPECT_EQ(source.getData(), data);
  }
  EXPECT_EQ(calls, 1);
  auto wrapper = DataWrapper<Data>(Data::MakeWithCopy("ab", 2));
  EXPECT_EQ(wrapper.getData()->size(), 2u);
  EXPECT_EQ(ImageGeneratorSource::MakeFrom(nullptr), nullptr);
}

}  // namespace
}  // namespace vexa
