#include "vexa/src/gpu/texture_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "vexa/src/core/pixel_buffer.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

TEST(TextureViewTest, RefusesSizesAndFormatsItCannotMake) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  const int tooBig = scope.gpu()->limits()->maxTextureDimension2D + 1;
  struct Case {
    int width;
    int height;
    PixelFormat format;
    bool ok;
  };
  const Case cases[] = {{4, 4, PixelFormat::RGBA_8888, true},      {4, 4, PixelFormat::ALPHA_8, true},
                        {4, 4, PixelFormat::BGRA_8888, true},      {4, 4, PixelFormat::RG_88, false},
                        {4, 4, PixelFormat::GRAY_8, false},        {0, 4, PixelFormat::RGBA_8888, false},
                        {tooBig, 4, PixelFormat::RGBA_8888, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(TextureView::CheckSizeAndFormat(context, c.width, c.height, c.format), c.ok);
    EXPECT_EQ(TextureView::MakeFormat(context, c.width, c.height, nullptr, 0, c.format) != nullptr, c.ok);
  }
  EXPECT_FALSE(TextureView::CheckSizeAndFormat(nullptr, 4, 4, PixelFormat::RGBA_8888));
}

TEST(TextureViewTest, MemoryUsageAndMipLevels) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  struct Case {
    int width;
    int height;
    PixelFormat format;
    bool mipmapped;
    int levels;
    size_t bytes;
  };
  const Case cases[] = {{256, 256, PixelFormat::RGBA_8888, true, 9, 256 * 256 * 4 * 4 / 3},
                        {256, 256, PixelFormat::RGBA_8888, false, 1, 256 * 256 * 4},
                        {1024, 300, PixelFormat::ALPHA_8, true, 11, 1024 * 300 * 4 / 3},
                        {1, 1, PixelFormat::BGRA_8888, true, 1, 4}};
  for (const auto& c : cases) {
    auto view =
        TextureView::MakeFormat(scope.context(), c.width, c.height, nullptr, 0, c.format, c.mipmapped);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->getTexture()->descriptor().mipLevelCount, c.levels);
    EXPECT_EQ(view->memoryUsage(), c.bytes);
    EXPECT_EQ(view->hasMipmaps(), c.levels > 1);
    EXPECT_EQ(view->isAlphaOnly(), c.format == PixelFormat::ALPHA_8);
  }
  auto view = TextureView::MakeFormat(scope.context(), 8, 4, nullptr, 0, PixelFormat::RGBA_8888);
  auto coord = view->getTextureCoord(4, 1);
  EXPECT_FLOAT_EQ(coord.x, 0.5f);
  EXPECT_FLOAT_EQ(coord.y, 0.25f);
}

TEST(TextureViewTest, IdleTexturesAreReusedWithTheNewOrigin) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* queue = scope.gpu()->queue();
  auto first = TextureView::MakeFormat(context, 33, 17, nullptr, 0, PixelFormat::RGBA_8888);
  auto second = TextureView::MakeFormat(context, 33, 17, nullptr, 0, PixelFormat::RGBA_8888);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->getTexture(), second->getTexture());
  auto* texture = first->getTexture().get();
  first = nullptr;
  second = nullptr;
  // The GPU reports the releases done once a later submission completes.
  for (int i = 0; i < 2; ++i) {
    queue->currentTime += 1000;
    queue->submit(nullptr);
  }
  auto reused = TextureView::MakeFormat(context, 33, 17, nullptr, 0, PixelFormat::RGBA_8888, false,
                                        ImageOrigin::BottomLeft);
  ASSERT_NE(reused, nullptr);
  EXPECT_EQ(reused->getTexture().get(), texture);
  EXPECT_EQ(reused->origin(), ImageOrigin::BottomLeft);
}

TEST(TextureViewTest, WrappedAndUploadedTextures) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  GLuint name = MakeRawGLTexture(scope, 2, 2);
  GLTextureInfo info;
  info.id = name;
  auto borrowed = TextureView::MakeFrom(context, BackendTexture(info, 2, 2));
  ASSERT_NE(borrowed, nullptr);
  EXPECT_TRUE(borrowed->scratchKey().empty());
  borrowed = nullptr;
  context->resourceCache()->processUnreferencedResources();
  scope.gpu()->processUnreferencedResources();
  EXPECT_TRUE(glIsTexture(name));
  auto adopted = TextureView::MakeFrom(context, BackendTexture(info, 2, 2), ImageOrigin::TopLeft, true);
  ASSERT_NE(adopted, nullptr);
  EXPECT_EQ(adopted->scratchKey(), TextureView::ComputeScratchKey(2, 2, PixelFormat::RGBA_8888, false));
  EXPECT_EQ(TextureView::MakeFrom(nullptr, BackendTexture(info, 2, 2)), nullptr);

  auto buffer = PixelBuffer::Make(3, 2);
  auto* pixels = static_cast<uint8_t*>(buffer->lockPixels());
  for (size_t i = 0; i < 24; ++i) pixels[i] = static_cast<uint8_t>(i * 10);
  buffer->unlockPixels();
  auto uploaded = TextureView::MakeFromImageBuffer(context, buffer);
  ASSERT_NE(uploaded, nullptr);
  auto read = ReadPixelsDirect(scope, uploaded->getTexture().get());
  ASSERT_EQ(read.size(), 24u);
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(read[i], i * 10);
  EXPECT_EQ(TextureView::MakeFromImageBuffer(context, nullptr), nullptr);
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(YUVTextureViewTest, PlanesAndMemory) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  auto luma = gpu->createTexture(TextureDescriptor(1920, 1080, PixelFormat::ALPHA_8));
  auto chroma = gpu->createTexture(
      TextureDescriptor(960, 540, PixelFormat::RG_88, false, 1, TextureUsage::TEXTURE_BINDING));
  ASSERT_NE(luma, nullptr);
  ASSERT_NE(chroma, nullptr);
  YUVTextureView nv12({luma, chroma}, 2, 0);
  EXPECT_EQ(nv12.planeCount(), 2u);
  EXPECT_EQ(nv12.plane(1), chroma);
  EXPECT_EQ(nv12.plane(2), nullptr);
  EXPECT_EQ(nv12.memoryUsage(), 1920u * 1080 * 3 / 2);
  EXPECT_TRUE(nv12.isYUV());
  EXPECT_FALSE(nv12.isAlphaOnly());
  EXPECT_FLOAT_EQ(nv12.getTextureCoord(960, 270).y, 0.25f);
  EXPECT_EQ(YUVTextureView({luma}, 7, 0).planeCount(), 0u);
}

TEST(VertexBufferLayoutTest, AZeroStrideIsTheSumOfTheAttributes) {
  VertexBufferLayout layout({{"aPosition", VertexFormat::Float2}, {"aTexCoord", VertexFormat::Float2}});
  EXPECT_EQ(layout.stride, 16u);
  VertexBufferLayout mixed({{"aColor", VertexFormat::UByte4Normalized}, {"aHalf", VertexFormat::Half3}},
                           VertexStepMode::Instance);
  EXPECT_EQ(mixed.stride, 10u);
  EXPECT_EQ(VertexBufferLayout({{"a", VertexFormat::Float}}, VertexStepMode::Vertex, 32).stride, 32u);
}

}  // namespace
}  // namespace vexa
