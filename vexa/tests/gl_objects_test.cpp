#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_proc_getter.h"
#include "vexa/src/gpu/opengl/gl_render_pipeline.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(GLBufferTest, UsagePicksTargetAndStorageHint) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  struct Case {
    uint32_t usage;
    GLenum binding;
    GLint hint;
  };
  const Case cases[] = {
      {GPUBufferUsage::READBACK | GPUBufferUsage::VERTEX, GL_PIXEL_PACK_BUFFER_BINDING, GL_STREAM_READ},
      {GPUBufferUsage::VERTEX | GPUBufferUsage::INDEX, GL_ARRAY_BUFFER_BINDING, GL_STATIC_DRAW},
      {GPUBufferUsage::UNIFORM, GL_UNIFORM_BUFFER_BINDING, GL_STATIC_DRAW},
  };
  for (const auto& c : cases) {
    auto buffer = std::static_pointer_cast<GLBuffer>(scope.gpu()->createBuffer(64, c.usage));
    ASSERT_NE(buffer, nullptr);
    GLint bound = 0;
    scope.gl()->glGetIntegerv(c.binding, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), buffer->bufferID()) << c.usage;
    GLint hint = 0;
    glGetBufferParameteriv(GLBufferTarget(c.usage), GL_BUFFER_USAGE, &hint);
    EXPECT_EQ(hint, c.hint) << c.usage;
  }
  scope.gl()->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  EXPECT_EQ(scope.gpu()->createBuffer(0, GPUBufferUsage::VERTEX), nullptr);
  CaptureStderr();
  EXPECT_EQ(scope.gpu()->createBuffer(16, 0x1), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "GLGPU::createBuffer() invalid buffer usage!\n");
}

TEST(GLBufferTest, MapRangesAndWrites) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto buffer = scope.gpu()->createBuffer(256, GPUBufferUsage::VERTEX);
  ASSERT_NE(buffer, nullptr);
  EXPECT_TRUE(buffer->isReady());
  void* whole = buffer->map(0, SIZE_MAX);
  ASSERT_NE(whole, nullptr);
  std::memset(whole, 7, 256);
  buffer->unmap();
  buffer->unmap();
  GLint mapped = 1;
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_MAPPED, &mapped);
  EXPECT_EQ(mapped, GL_FALSE);
  // An empty rest of the buffer is GL's to refuse.
  EXPECT_EQ(buffer->map(256, SIZE_MAX), nullptr);
  ClearGLError(*scope.gl());
  struct Case {
    size_t offset;
    size_t size;
    const char* message;
  };
  const Case refused[] = {
      {200, 100, "GLBuffer::map() range out of bounds!\n"},
      {300, SIZE_MAX, "GLBuffer::map() range out of bounds!\n"},
      {0, 0, "GLBuffer::map() size cannot be 0!\n"},
  };
  for (const auto& c : refused) {
    CaptureStderr();
    EXPECT_EQ(buffer->map(c.offset, c.size), nullptr);
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
  uint8_t bytes[16] = {};
  auto* queue = scope.gpu()->queue();
  CaptureStderr();
  queue->writeBuffer(buffer, 240, bytes, 16);
  EXPECT_EQ(GetCapturedStderr(), "");
  CaptureStderr();
  queue->writeBuffer(buffer, 241, bytes, 16);
  queue->writeBuffer(buffer, 0, nullptr, 16);
  EXPECT_EQ(GetCapturedStderr(),
            "GLCommandQueue::writeBuffer() size exceeds buffer size!\n"
            "GLCommandQueue::writeBuffer() data is null or size is zero!\n");
  auto* data = static_cast<uint8_t*>(buffer->map(232, 16));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data[0], 7);
  EXPECT_EQ(data[8], 0);
  buffer->unmap();
}

TEST(GLTextureTest, DescriptorMipLevels) {
  struct Case {
    int width;
    int height;
    bool mipmapped;
    int levels;
  };
  const Case cases[] = {
      {1000, 600, true, 10}, {1, 1, true, 1}, {256, 256, true, 9}, {256, 256, false, 1}, {5, 1, true, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(TextureDescriptor(c.width, c.height, PixelFormat::RGBA_8888, c.mipmapped).mipLevelCount,
              c.levels)
        << c.width << "x" << c.height;
  }
}

TEST(GLTextureTest, EveryLevelIsSpecifiedAtItsSize) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  struct Case {
    int width;
    int height;
    int levels;
    std::vector<std::pair<int, int>> sizes;
  };
  const Case cases[] = {{100, 60, 4, {{100, 60}, {50, 30}, {25, 15}, {12, 7}}},
                        {5, 1, 3, {{5, 1}, {2, 1}, {1, 1}}}};
  for (const auto& c : cases) {
    TextureDescriptor descriptor(c.width, c.height, PixelFormat::RGBA_8888);
    descriptor.mipLevelCount = c.levels;
    auto texture = std::static_pointer_cast<GLTexture>(scope.gpu()->createTexture(descriptor));
    ASSERT_NE(texture, nullptr);
    glBindTexture(GL_TEXTURE_2D, texture->textureID());
    for (int level = 0; level < c.levels; ++level) {
      GLint width = 0;
      GLint height = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
      EXPECT_EQ(std::make_pair(width, height), c.sizes[static_cast<size_t>(level)]) << "level " << level;
    }
    EXPECT_NE(texture->getFrameBufferID(), 0u);
  }
  scope.gpu()->state()->reset();
}

TEST(GLTextureTest, RefusedDescriptorsAndFramebuffers) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  const uint32_t both = TextureUsage::TEXTURE_BINDING | TextureUsage::RENDER_ATTACHMENT;
  struct Case {
    TextureDescriptor descriptor;
    const char* message;
  };
  TextureDescriptor empty(0, 4, PixelFormat::RGBA_8888);
  TextureDescriptor mipDepth(4, 4, PixelFormat::DEPTH24_STENCIL8, true, 1, TextureUsage::RENDER_ATTACHMENT);
  const Case cases[] = {
      {empty, "GLGPU::createTexture() invalid texture descriptor!\n"},
      {TextureDescriptor(4, 4, PixelFormat::GRAY_8, false, 1, both),
       "GLGPU::createTexture() format is not renderable, but usage includes RENDER_ATTACHMENT!\n"},
      {TextureDescriptor(4, 4, PixelFormat::GRAY_8, false, 4, both),
       "GLMultisampleTexture::MakeFrom() usage includes TEXTURE_BINDING!\n"},
      {TextureDescriptor(4, 4, PixelFormat::GRAY_8, false, 4, TextureUsage::RENDER_ATTACHMENT),
       "GLMultisampleTexture::MakeFrom() format is not renderable!\n"},
      {TextureDescriptor(4, 4, PixelFormat::DEPTH24_STENCIL8, false, 1, both),
       "GLDepthStencilTexture::MakeFrom() usage includes TEXTURE_BINDING!\n"},
      {mipDepth, "GLDepthStencilTexture::MakeFrom() mipLevelCount should be 1 for depthStencil textures!\n"},
  };
  for (const auto& c : cases) {
    CaptureStderr();
    EXPECT_EQ(gpu->createTexture(c.descriptor), nullptr);
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
  // A format that cannot be rendered gets no framebuffer, and asking again tries again.
  auto gray = std::static_pointer_cast<GLTexture>(gpu->createTexture(
      TextureDescriptor(4, 4, PixelFormat::GRAY_8, false, 1, TextureUsage::TEXTURE_BINDING)));
  ASSERT_NE(gray, nullptr);
  CaptureStderr();
  EXPECT_FALSE(gray->makeFrameBuffer(gpu));
  EXPECT_FALSE(gray->makeFrameBuffer(gpu));
  EXPECT_EQ(GetCapturedStderr(),
            "GLTexture::makeFrameBuffer() format is not renderable!\n"
            "GLTexture::makeFrameBuffer() format is not renderable!\n");
  EXPECT_EQ(gray->getFrameBufferID(), 0u);
  EXPECT_TRUE(gray->getBackendTexture().isValid());
  EXPECT_EQ(gray->getBackendTexture().format(), PixelFormat::GRAY_8);
  EXPECT_FALSE(gray->getBackendRenderTarget().isValid());
  auto target = gpu->createTexture(
      TextureDescriptor(4, 4, PixelFormat::RGBA_8888, false, 1, TextureUsage::RENDER_ATTACHMENT));
  ASSERT_NE(target, nullptr);
  EXPECT_FALSE(target->getBackendTexture().isValid());
  auto depth = gpu->createTexture(
      TextureDescriptor(4, 4, PixelFormat::DEPTH24_STENCIL8, false, 1, TextureUsage::RENDER_ATTACHMENT));
  EXPECT_NE(depth, nullptr);
  auto multisample = gpu->createTexture(
      TextureDescriptor(4, 4, PixelFormat::RGBA_8888, false, 4, TextureUsage::RENDER_ATTACHMENT));
  ASSERT_NE(multisample, nullptr);
  EXPECT_NE(static_cast<GLTexture*>(multisample.get())->getFrameBufferID(), 0u);
}

TEST(GLTextureTest, SamplerValuesFollowTheTarget) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  SamplerDescriptor trilinear;
  trilinear.addressModeX = AddressMode::Repeat;
  trilinear.addressModeY = AddressMode::MirrorRepeat;
  trilinear.mipmapMode = MipmapMode::Linear;
  auto sampler = std::static_pointer_cast<GLSampler>(gpu->createSampler(trilinear));
  EXPECT_EQ(sampler->values().minFilter, GL_LINEAR_MIPMAP_LINEAR);
  struct Case {
    bool mipmapped;
    GLint minFilter;
  };
  for (const Case& c : {Case{false, GL_LINEAR}, Case{true, GL_LINEAR_MIPMAP_LINEAR}}) {
    auto texture = std::static_pointer_cast<GLTexture>(
        gpu->createTexture(TextureDescriptor(8, 8, PixelFormat::RGBA_8888, c.mipmapped)));
    gpu->state()->bindTexture(texture.get(), 0);
    texture->updateSampler(gpu, sampler->values());
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    EXPECT_EQ(value, c.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_REPEAT);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &value);
    EXPECT_EQ(value, GL_MIRRORED_REPEAT);
  }
}

TEST(GLTextureTest, ImportedTexturesDeleteOnlyWhatTheyAdopt) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  for (bool adopted : {false, true}) {
    GLuint name = MakeRawGLTexture(scope, 4, 4);
    GLTextureInfo info;
    info.id = name;
    auto texture = gpu->importExternalTexture(
        BackendTexture(info, 4, 4), TextureUsage::TEXTURE_BINDING | TextureUsage::RENDER_ATTACHMENT, adopted);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->format(), PixelFormat::RGBA_8888);
    texture = nullptr;
    gpu->processUnreferencedResources();
    EXPECT_EQ(glIsTexture(name) == GL_TRUE, !adopted);
    if (!adopted) glDeleteTextures(1, &name);
  }
  GLFrameBufferInfo framebuffer;
  auto wrapped = std::static_pointer_cast<GLTexture>(
      gpu->importBackendRenderTarget(BackendRenderTarget(framebuffer, 8, 8)));
  ASSERT_NE(wrapped, nullptr);
  EXPECT_EQ(wrapped->getFrameBufferID(), 0u);
  EXPECT_EQ(gpu->importBackendRenderTarget(BackendRenderTarget()), nullptr);
}

TEST(GLSemaphoreTest, StealingLeavesASharedSemaphoreAlone) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  auto semaphore = gpu->queue()->insertSemaphore();
  ASSERT_NE(semaphore, nullptr);
  auto other = semaphore;
  EXPECT_EQ(gpu->stealBackendSemaphore(other).backend(), Backend::None);
  other = nullptr;
  GLSyncInfo sync;
  ASSERT_TRUE(semaphore->getBackendSemaphore().getGLSync(&sync));
  auto stolen = gpu->stealBackendSemaphore(std::move(semaphore));
  GLSyncInfo stolenSync;
  ASSERT_TRUE(stolen.getGLSync(&stolenSync));
  EXPECT_EQ(stolenSync.sync, sync.sync);
  gpu->processUnreferencedResources();
  // The sync still belongs to the taker.
  EXPECT_TRUE(glIsSync(static_cast<GLsync>(stolenSync.sync)));
  auto imported = gpu->importBackendSemaphore(stolen);
  ASSERT_NE(imported, nullptr);
  gpu->queue()->waitSemaphore(imported);
  gpu->queue()->waitSemaphore(nullptr);
  imported = nullptr;
  gpu->processUnreferencedResources();
  EXPECT_FALSE(glIsSync(static_cast<GLsync>(stolenSync.sync)));
  EXPECT_EQ(gpu->importBackendSemaphore(BackendSemaphore(GLSyncInfo{})), nullptr);
}

TEST(BackendObjectsTest, FormatsAndCopies) {
  struct Case {
    Backend backend;
    uint32_t format;
    PixelFormat expected;
  };
  const Case cases[] = {
      {Backend::OpenGL, 0x8051 /* GL_RGB8 */, PixelFormat::RGBA_8888},
      {Backend::OpenGL, 0x8229, PixelFormat::ALPHA_8},
      {Backend::OpenGL, 0x93A1, PixelFormat::BGRA_8888},
      {Backend::Vulkan, 37, PixelFormat::RGBA_8888},
      {Backend::Vulkan, 999, PixelFormat::Unknown},
      {Backend::Direct3D, 87, PixelFormat::BGRA_8888},
      {Backend::Direct3D, 999, PixelFormat::Unknown},
      {Backend::Metal, 999, PixelFormat::RGBA_8888},
  };
  for (const auto& c : cases) {
    BackendTexture texture;
    if (c.backend == Backend::OpenGL) {
      GLTextureInfo info;
      info.format = c.format;
      texture = BackendTexture(info, 2, 2);
    } else {
      texture = BackendTexture(c.backend, NativeObjectInfo{nullptr, c.format}, 2, 2);
    }
    EXPECT_EQ(texture.format(), c.expected) << static_cast<int>(c.backend) << " " << c.format;
    BackendTexture copy(texture);
    EXPECT_EQ(copy.format(), c.expected);
  }
  GLTextureInfo info;
  info.id = 5;
  BackendTexture invalid(info, 0, 7);
  BackendTexture copy(invalid);
  EXPECT_EQ(copy.width(), 0);
  EXPECT_EQ(copy.height(), 0);
  EXPECT_EQ(invalid.format(), PixelFormat::Unknown);
  GLTextureInfo untouched;
  untouched.id = 42;
  EXPECT_FALSE(BackendTexture(Backend::Vulkan, NativeObjectInfo{}, 2, 2).getGLTextureInfo(&untouched));
  EXPECT_EQ(untouched.id, 42u);
}

}  // namespace
}  // namespace vexa
