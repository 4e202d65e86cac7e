#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/point_instance_provider.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

std::atomic<int> gGeneratorsAlive{0};

// Writes count floats of one value.
class FillGenerator final : public VertexGenerator {
 public:
  FillGenerator(size_t count, float value) : count_(count), value_(value) { ++gGeneratorsAlive; }
  ~FillGenerator() override { --gGeneratorsAlive; }
  size_t vertexFloatCount() const override { return count_; }
  void writeVertices(float* vertices) const override {
    for (size_t i = 0; i < count_; ++i) vertices[i] = value_;
  }

 private:
  size_t count_;
  float value_;
};

FillGenerator* MakeGenerator(Context* context, size_t count, float value) {
  return new (context->drawingAllocator()->allocate(sizeof(FillGenerator))) FillGenerator(count, value);
}

// The floats of a GPU vertex buffer, read by mapping it.
std::vector<float> ReadVertexBuffer(const std::shared_ptr<GPUBufferProxy>& proxy) {
  auto resource = std::static_pointer_cast<BufferResource>(proxy->resource());
  if (resource == nullptr) return {};
  auto* buffer = static_cast<GLBuffer*>(resource->gpuBuffer().get());
  glBindBuffer(GL_ARRAY_BUFFER, buffer->bufferID());
  const auto* data =
      static_cast<const float*>(glMapBufferRange(GL_ARRAY_BUFFER, 0, buffer->size(), GL_MAP_READ_BIT));
  std::vector<float> floats(data, data + buffer->size() / sizeof(float));
  glUnmapBuffer(GL_ARRAY_BUFFER);
  return floats;
}

TEST(SharedVertexBufferTest, GeneratorsShareBlocksUploadedAtFlush) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* provider = context->proxyProvider();
  context->flushAndSubmit(true);
  std::vector<std::shared_ptr<VertexBufferView>> views;
  // 16 KiB blocks: 3 x 1300 floats fit the first, the fourth opens a second block.
  for (int i = 0; i < 4; ++i) {
    const uint32_t flags = i % 2 == 0 ? RenderFlags::NoAsyncTasks : 0;
    views.push_back(provider->createVertexBuffer(MakeGenerator(context, 1300, float(i + 1)), flags));
    ASSERT_NE(views.back(), nullptr);
  }
  EXPECT_EQ(views[0]->proxy, views[2]->proxy);
  EXPECT_EQ(views[1]->offset, 5200u);
  EXPECT_EQ(views[2]->size, 5200u);
  EXPECT_NE(views[3]->proxy, views[0]->proxy);
  EXPECT_EQ(views[3]->offset, 0u);
  EXPECT_EQ(provider->createVertexBuffer(nullptr), nullptr);
  context->flushAndSubmit(true);
  EXPECT_EQ(gGeneratorsAlive, 0);
  auto first = ReadVertexBuffer(views[0]->proxy);
  ASSERT_EQ(first.size(), 3900u);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1300], 2);
  EXPECT_EQ(first[3899], 3);
  auto second = ReadVertexBuffer(views[3]->proxy);
  ASSERT_EQ(second.size(), 1300u);
  EXPECT_EQ(second[10], 4);
}

TEST(SharedVertexBufferTest, InstancesAreWrittenAtOnce) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* provider = context->proxyProvider();
  const Point points[] = {{1, 2}, {3, 4}, {5, 6}};
  // The record lives in the drawing allocator; its instances go to the instance block.
  auto* instances = PointInstanceProvider::Make(context->drawingAllocator(), points, nullptr, 3, nullptr);
  auto view = provider->createInstanceBufferProxy(instances);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->size, 24u);
  EXPECT_EQ(view->offset, 0u);
  EXPECT_EQ(provider->createInstanceBufferProxy(nullptr), nullptr);
  context->flushAndSubmit(true);
  auto floats = ReadVertexBuffer(view->proxy);
  ASSERT_EQ(floats.size(), 6u);
  EXPECT_EQ(floats[5], 6);
}

}  // namespace
}  // namespace vexa
