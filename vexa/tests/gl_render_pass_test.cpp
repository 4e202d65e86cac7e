#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_render_pipeline.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr const char* kVertexShader = R"(#version 300 es
in vec2 aPosition;
in vec2 aUnused;
in vec2 aOffset;
void main() { gl_Position = vec4(aPosition + aOffset, 0.0, 1.0); }
)";

constexpr const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform ColorBlock {
  vec4 uColor;
  float uMix;
};
uniform sampler2D uUnused;
uniform sampler2D uUsed;
out vec4 fragColor;
void main() { fragColor = uColor + texture(uUsed, vec2(0.5)) * uMix; }
)";

RenderPipelineDescriptor MakeDescriptor(GPU* gpu, int sampleCount = 1) {
  RenderPipelineDescriptor descriptor;
  descriptor.vertex.module = gpu->createShaderModule({kVertexShader, ShaderStage::Vertex});
  descriptor.fragment.module = gpu->createShaderModule({kFragmentShader, ShaderStage::Fragment});
  VertexBufferLayout layout;
  layout.stride = 24;
  layout.attributes = {{"aPosition", VertexFormat::Float2},
                       {"aUnused", VertexFormat::Float2},
                       {"aOffset", VertexFormat::Float2}};
  descriptor.vertex.bufferLayouts = {layout};
  descriptor.fragment.colorAttachments = {PipelineColorAttachment{}};
  descriptor.uniformBlocks = {{"ColorBlock", 0, 1}};
  descriptor.textureSamplers = {{"uUnused", 0, 1}, {"uUsed", 1, 1}};
  descriptor.multisample.count = sampleCount;
  return descriptor;
}

// Reads a texture by the transfer path: copy into a read-back buffer, fence, map.
std::vector<uint8_t> ReadByTransfer(GPU* gpu, std::shared_ptr<GPUTexture> texture, size_t rowBytes = 0) {
  const size_t bytesPerPixel = PixelFormatBytesPerPixel(texture->format());
  const size_t stride = rowBytes != 0 ? rowBytes : bytesPerPixel * texture->width();
  auto buffer = gpu->createBuffer(stride * texture->height(), GPUBufferUsage::READBACK);
  auto encoder = gpu->createCommandEncoder();
  encoder->copyTextureToBuffer(texture, Rect{0, 0, float(texture->width()), float(texture->height())}, buffer,
                               0, rowBytes);
  gpu->queue()->submit(encoder->finish());
  while (!buffer->isReady()) buffer->waitReady();
  auto* data = static_cast<const uint8_t*>(buffer->map());
  if (data == nullptr) return {};
  std::vector<uint8_t> pixels(data, data + buffer->size());
  buffer->unmap();
  return pixels;
}

std::shared_ptr<GPUTexture> ClearedTarget(GPU* gpu, PixelFormat format, PMColor color) {
  auto texture = gpu->createTexture(TextureDescriptor(3, 2, format));
  RenderPassDescriptor pass;
  pass.colorAttachments = {{texture, LoadAction::Clear, StoreAction::Store, color, nullptr}};
  auto encoder = gpu->createCommandEncoder();
  auto renderPass = encoder->beginRenderPass(pass);
  if (renderPass == nullptr) return nullptr;
  renderPass->end();
  gpu->queue()->submit(encoder->finish());
  return texture;
}

TEST(GLRenderPipelineTest, AttributesKeepTheirBytesAndSamplersTakeUnitsInOrder) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  auto pipeline = std::static_pointer_cast<GLRenderPipeline>(gpu->createRenderPipeline(MakeDescriptor(gpu)));
  ASSERT_NE(pipeline, nullptr);
  auto vertices = std::static_pointer_cast<GLBuffer>(gpu->createBuffer(96, GPUBufferUsage::VERTEX));
  gpu->state()->bindPipeline(pipeline.get());
  pipeline->setVertexBuffer(gpu, 0, vertices.get(), 4);
  const GLuint program = pipeline->programID();
  void* pointer = nullptr;
  glGetVertexAttribPointerv(static_cast<GLuint>(glGetAttribLocation(program, "aPosition")),
                            GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 4u);
  glGetVertexAttribPointerv(static_cast<GLuint>(glGetAttribLocation(program, "aOffset")),
                            GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer), 20u);
  EXPECT_EQ(glGetUniformLocation(program, "uUnused"), -1);
  GLint unit = -1;
  glGetUniformiv(program, glGetUniformLocation(program, "uUsed"), &unit);
  EXPECT_EQ(unit, 0);
  CaptureStderr();
  pipeline->setVertexBuffer(gpu, 1, vertices.get(), 0);
  auto texture = std::static_pointer_cast<GLTexture>(
      gpu->createTexture(TextureDescriptor(1, 1, PixelFormat::RGBA_8888)));
  pipeline->setTexture(gpu, 0, texture.get(), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "GLRenderPipeline::setVertexBuffer: slot 1 out of range (max 1)\n"
            "GLRenderPipeline::setTexture: binding 0 not found\n");
}

TEST(GLRenderPipelineTest, RefusedDescriptors) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  struct Case {
    void (*edit)(RenderPipelineDescriptor&, GPU*);
    const char* message;
  };
  const Case cases[] = {
      {[](RenderPipelineDescriptor& d, GPU*) { d.vertex.bufferLayouts.clear(); },
       "GLGPU::createRenderPipeline() invalid vertex attributes, no buffer layouts set!\n"},
      {[](RenderPipelineDescriptor& d, GPU*) { d.vertex.bufferLayouts[0].stride = 0; },
       "GLGPU::createRenderPipeline() invalid vertex attributes, vertex stride is 0!\n"},
      {[](RenderPipelineDescriptor& d, GPU*) { d.fragment.colorAttachments.clear(); },
       "GLGPU::createRenderPipeline() invalid color attachments, no color attachments!\n"},
      {[](RenderPipelineDescriptor& d, GPU*) { d.fragment.colorAttachments.resize(2); },
       "GLGPU::createRenderPipeline() Multiple color attachments are not yet supported in OpenGL!\n"},
      {[](RenderPipelineDescriptor& d, GPU*) { d.fragment.module = nullptr; },
       "GLGPU::createRenderPipeline() invalid shader module!\n"},
  };
  for (const auto& c : cases) {
    auto descriptor = MakeDescriptor(gpu);
    c.edit(descriptor, gpu);
    CaptureStderr();
    EXPECT_EQ(gpu->createRenderPipeline(descriptor), nullptr);
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
  CaptureStderr();
  auto broken = gpu->createShaderModule({"#version 300 es\nvoid main() { nonsense; }", ShaderStage::Vertex});
  EXPECT_EQ(gpu->createShaderModule({"", ShaderStage::Vertex}), nullptr);
  auto descriptor = MakeDescriptor(gpu);
  descriptor.vertex.module = broken;
  EXPECT_EQ(gpu->createRenderPipeline(descriptor), nullptr);
  std::string printed = GetCapturedStderr();
  EXPECT_EQ(printed.rfind("Could not compile shader:\n", 0), 0u) << printed;
  EXPECT_NE(printed.find("GLGPU::createShaderModule() shader code is empty!\n"), std::string::npos);
  EXPECT_NE(printed.find("GLGPU::createRenderPipeline() invalid shader module!\n"), std::string::npos);
}

TEST(GLCommandEncoderTest, OneRenderPassAtATime) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  auto texture = gpu->createTexture(TextureDescriptor(2, 2, PixelFormat::RGBA_8888));
  RenderPassDescriptor pass;
  pass.colorAttachments = {ColorAttachment{texture}};
  auto encoder = gpu->createCommandEncoder();
  auto first = encoder->beginRenderPass(pass);
  ASSERT_NE(first, nullptr);
  CaptureStderr();
  EXPECT_EQ(encoder->beginRenderPass(pass), nullptr);
  EXPECT_EQ(encoder->finish(), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "CommandEncoder::beginRenderPass() Cannot begin a new render pass while one is active!\n"
            "CommandEncoder::finish() Cannot finish command encoder while a render pass is active!\n");
  first->end();
  auto second = encoder->beginRenderPass(pass);
  ASSERT_NE(second, nullptr);
  second->end();
  EXPECT_NE(encoder->finish(), nullptr);

  struct Case {
    RenderPassDescriptor descriptor;
    const char* message;
  };
  auto depthAsColor = gpu->createTexture(
      TextureDescriptor(2, 2, PixelFormat::RGBA_8888, false, 1, TextureUsage::RENDER_ATTACHMENT));
  RenderPassDescriptor none;
  RenderPassDescriptor two;
  two.colorAttachments = {ColorAttachment{texture}, ColorAttachment{texture}};
  RenderPassDescriptor nullTexture;
  nullTexture.colorAttachments = {ColorAttachment()};
  RenderPassDescriptor same;
  same.colorAttachments = {{texture, LoadAction::Load, StoreAction::Store, {}, texture}};
  RenderPassDescriptor badDepth;
  badDepth.colorAttachments = {ColorAttachment{texture}};
  badDepth.depthStencilAttachment.texture = depthAsColor;
  const Case cases[] = {
      {none, "GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, no color attachments!\n"},
      {two,
       "GLCommandEncoder::onBeginRenderPass() Multiple color attachments are not yet supported in OpenGL!\n"},
      {nullTexture,
       "GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, color attachment texture is "
       "null!\n"},
      {same,
       "GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, color attachment texture and "
       "resolve texture cannot be the same!\n"},
      {badDepth,
       "GLCommandEncoder::beginRenderPass() Invalid render pass descriptor, depthStencil attachment "
       "texture format must be DEPTH24_STENCIL8!\n"},
  };
  auto checker = gpu->createCommandEncoder();
  for (const auto& c : cases) {
    CaptureStderr();
    EXPECT_EQ(checker->beginRenderPass(c.descriptor), nullptr);
    EXPECT_EQ(GetCapturedStderr(), c.message);
  }
}

TEST(GLRenderPassTest, ClearsReadBackAlikeByTransferAndDirectly) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  struct Case {
    PixelFormat format;
    PMColor color;
    std::vector<uint8_t> pixel;
  };
  const Case cases[] = {
      {PixelFormat::RGBA_8888, {1, 0, 0.5f, 1}, {255, 0, 128, 255}},
      {PixelFormat::BGRA_8888, {1, 0, 0.5f, 1}, {128, 0, 255, 255}},
      // Alpha-only targets keep their values in the red channel.
      {PixelFormat::ALPHA_8, {0.5f, 0, 0, 0}, {128}},
      {PixelFormat::RG_88, {0.25f, 1, 0, 0}, {64, 255}},
  };
  for (const auto& c : cases) {
    auto texture = ClearedTarget(gpu, c.format, c.color);
    ASSERT_NE(texture, nullptr);
    auto transferred = ReadByTransfer(gpu, texture);
    auto direct = ReadPixelsDirect(scope, texture.get());
    EXPECT_EQ(transferred, direct);
    ASSERT_EQ(direct.size(), 6 * c.pixel.size());
    for (size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(std::vector<uint8_t>(direct.begin() + i * c.pixel.size(),
                                     direct.begin() + (i + 1) * c.pixel.size()),
                c.pixel)
          << "format " << static_cast<int>(c.format) << " pixel " << i;
    }
  }
  // Rows padded to 16 bytes keep their padding untouched.
  auto texture = ClearedTarget(gpu, PixelFormat::RGBA_8888, {0, 1, 0, 1});
  auto padded = ReadByTransfer(gpu, texture, 16);
  ASSERT_EQ(padded.size(), 32u);
  EXPECT_EQ(padded[4 * 2 + 1], 255);
  EXPECT_EQ(padded[16 + 4 * 2 + 1], 255);
  auto gray = gpu->createTexture(
      TextureDescriptor(2, 2, PixelFormat::GRAY_8, false, 1, TextureUsage::TEXTURE_BINDING));
  auto buffer = gpu->createBuffer(64, GPUBufferUsage::READBACK);
  auto encoder = gpu->createCommandEncoder();
  CaptureStderr();
  encoder->copyTextureToBuffer(gray, Rect{0, 0, 2, 2}, buffer);
  encoder->copyTextureToBuffer(texture, Rect{0, 0, 3, 2}, buffer, 0, 8);
  encoder->copyTextureToBuffer(texture, Rect{0, 0, 3, 2}, buffer, 48);
  EXPECT_EQ(GetCapturedStderr(),
            "GLCommandEncoder::copyTextureToBuffer() source texture format is not copyable!\n"
            "GLCommandEncoder::copyTextureToBuffer() dstRowBytes is too small!\n"
            "GLCommandEncoder::copyTextureToBuffer() destination buffer is too small!\n");
}

TEST(GLRenderPassTest, LoadClearIgnoresTheWriteMasksGLHolds) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  // A previous pass left colour writes off (as a stencil pass does).
  gpu->state()->setColorMask(0);
  auto texture = ClearedTarget(gpu, PixelFormat::RGBA_8888, {0, 0, 1, 1});
  auto pixels = ReadPixelsDirect(scope, texture.get());
  ASSERT_EQ(pixels.size(), 24u);
  EXPECT_EQ(pixels[2], 255);
  EXPECT_EQ(pixels[3], 255);
}

// A triangle over the left half of an 8 x 8 target, drawn with a uniform colour.
std::vector<uint8_t> DrawTriangle(ScopedTestContext& scope, int sampleCount) {
  auto* gpu = scope.gpu();
  auto pipeline = gpu->createRenderPipeline(MakeDescriptor(gpu, sampleCount));
  auto resolve = gpu->createTexture(TextureDescriptor(8, 8, PixelFormat::RGBA_8888));
  auto target = sampleCount > 1
                    ? gpu->createTexture(TextureDescriptor(8, 8, PixelFormat::RGBA_8888, false, sampleCount,
                                                           TextureUsage::RENDER_ATTACHMENT))
                    : resolve;
  const float vertices[] = {-1, -1, 0, 0, 0, 0, 1, -1, 0, 0, 0, 0, -1, 1, 0, 0, 0, 0};
  auto vertexBuffer = gpu->createBuffer(sizeof(vertices), GPUBufferUsage::VERTEX);
  gpu->queue()->writeBuffer(vertexBuffer, 0, vertices, sizeof(vertices));
  const float color[] = {0, 1, 0, 1, 0, 0, 0, 0};
  auto uniforms = gpu->createBuffer(sizeof(color), GPUBufferUsage::UNIFORM);
  gpu->queue()->writeBuffer(uniforms, 0, color, sizeof(color));
  RenderPassDescriptor descriptor;
  descriptor.colorAttachments = {
      {target, LoadAction::Clear, StoreAction::Store, {0, 0, 0, 0}, sampleCount > 1 ? resolve : nullptr}};
  auto encoder = gpu->createCommandEncoder();
  auto pass = encoder->beginRenderPass(descriptor);
  pass->setPipeline(pipeline);
  pass->setUniformBuffer(0, uniforms, 0, sizeof(color));
  pass->setTexture(1, resolve, nullptr);
  pass->setVertexBuffer(0, vertexBuffer);
  pass->draw(PrimitiveType::Triangles, 3, 0);
  pass->end();
  gpu->queue()->submit(encoder->finish());
  return ReadPixelsDirect(scope, resolve.get());
}

TEST(GLRenderPassTest, MultisampledDrawResolvesIntoItsTexture) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto single = DrawTriangle(scope, 1);
  auto multi = DrawTriangle(scope, 4);
  ASSERT_EQ(single.size(), 256u);
  ASSERT_EQ(multi.size(), 256u);
  int partial = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const size_t i = static_cast<size_t>(y * 8 + x) * 4;
      EXPECT_TRUE(single[i + 1] == 0 || single[i + 1] == 255);
      if (multi[i + 1] != 0 && multi[i + 1] != 255) ++partial;
      if (x + y <= 6) {
        EXPECT_EQ(multi[i + 1], 255) << x << "," << y;
      }
      if (x + y >= 8) {
        EXPECT_EQ(multi[i + 1], 0) << x << "," << y;
      }
    }
  }
  // The diagonal pixels are covered in part.
  EXPECT_EQ(partial, 8);
}

TEST(GLRenderPassTest, UploadCopyAndMipmaps) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  auto texture = gpu->createTexture(TextureDescriptor(2, 2, PixelFormat::RGBA_8888, true));
  ASSERT_EQ(texture->descriptor().mipLevelCount, 2);
  // Rows of 12 bytes of which the last 4 are padding.
  const uint8_t pixels[] = {200, 0, 0,   255, 0,   200, 0,   255, 9, 9, 9, 9,
                            0,   0, 200, 255, 200, 200, 200, 255, 9, 9, 9, 9};
  gpu->queue()->writeTexture(texture, Rect{0, 0, 2, 2}, pixels, 12);
  auto copy = gpu->createTexture(TextureDescriptor(4, 4, PixelFormat::RGBA_8888));
  auto encoder = gpu->createCommandEncoder();
  encoder->copyTextureToTexture(texture, Rect{0, 0, 2, 2}, copy, Point{1, 2});
  encoder->generateMipmapsForTexture(texture);
  gpu->queue()->submit(encoder->finish());
  auto copied = ReadPixelsDirect(scope, copy.get());
  ASSERT_EQ(copied.size(), 64u);
  EXPECT_EQ(copied[(2 * 4 + 1) * 4], 200);
  EXPECT_EQ(copied[(2 * 4 + 2) * 4 + 1], 200);
  EXPECT_EQ(copied[(3 * 4 + 1) * 4 + 2], 200);
  EXPECT_EQ(copied[(3 * 4 + 2) * 4 + 0], 200);
  EXPECT_EQ(copied[0], 0);
  // Level 1 is the average of the four pixels.
  auto level1 = ReadLevelPixel(scope, texture.get(), 1);
  EXPECT_NEAR(level1[0], 100, 1);
  EXPECT_NEAR(level1[1], 100, 1);
  EXPECT_NEAR(level1[2], 100, 1);
  EXPECT_EQ(level1[3], 255);
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(GLRenderPassTest, DepthStencilClearIgnoresTheStencilMaskGLHolds) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* gpu = scope.gpu();
  auto descriptor = MakeDescriptor(gpu);
  StencilFaceState equal;
  equal.compare = CompareFunction::Equal;
  descriptor.depthStencil.stencilFront = equal;
  descriptor.depthStencil.stencilBack = equal;
  descriptor.depthStencil.stencilReadMask = 0xFF;
  descriptor.depthStencil.stencilWriteMask = 0;
  auto pipeline = gpu->createRenderPipeline(descriptor);
  ASSERT_NE(pipeline, nullptr);
  auto target = gpu->createTexture(TextureDescriptor(4, 4, PixelFormat::RGBA_8888));
  auto depthStencil = gpu->createTexture(
      TextureDescriptor(4, 4, PixelFormat::DEPTH24_STENCIL8, false, 1, TextureUsage::RENDER_ATTACHMENT));
  const float vertices[] = {-1, -1, 0, 0, 0, 0, 3, -1, 0, 0, 0, 0, -1, 3, 0, 0, 0, 0};
  auto vertexBuffer = gpu->createBuffer(sizeof(vertices), GPUBufferUsage::VERTEX);
  gpu->queue()->writeBuffer(vertexBuffer, 0, vertices, sizeof(vertices));
  const float color[] = {0, 1, 0, 1, 0, 0, 0, 0};
  auto uniforms = gpu->createBuffer(sizeof(color), GPUBufferUsage::UNIFORM);
  gpu->queue()->writeBuffer(uniforms, 0, color, sizeof(color));
  // Whole target, and clear areas far beyond it (bounds of far-off geometry), which are limited
  // to the target.
  for (const std::optional<Rect>& clearRect :
       {std::optional<Rect>(), std::optional<Rect>(Rect::MakeLTRB(-1e30f, -1e30f, 1e30f, 1e30f)),
        std::optional<Rect>(Rect::MakeLTRB(-5e9f, 0, 5e9f, 4))}) {
    // A previous pass left stencil writes off.
    GLStencilState closed = gpu->state()->stencilState();
    closed.writeMask = 0;
    gpu->state()->setStencilState(closed);
    RenderPassDescriptor pass;
    pass.colorAttachments = {{target, LoadAction::Clear, StoreAction::Store, PMColor{}}};
    pass.depthStencilAttachment.texture = depthStencil;
    pass.depthStencilAttachment.stencilClearValue = 5;
    pass.depthStencilAttachment.clearRect = clearRect;
    auto encoder = gpu->createCommandEncoder();
    auto renderPass = encoder->beginRenderPass(pass);
    ASSERT_NE(renderPass, nullptr);
    renderPass->setStencilReference(5);
    renderPass->setPipeline(pipeline);
    renderPass->setUniformBuffer(0, uniforms, 0, sizeof(color));
    renderPass->setTexture(1, target, nullptr);
    renderPass->setVertexBuffer(0, vertexBuffer);
    renderPass->draw(PrimitiveType::Triangles, 3);
    renderPass->end();
    gpu->queue()->submit(encoder->finish());
    auto pixels = ReadPixelsDirect(scope, target.get());
    ASSERT_EQ(pixels.size(), 64u);
    // The stencil was cleared to 5, so the draw passed the equal test everywhere.
    EXPECT_EQ(pixels[1], 255);
    EXPECT_EQ(pixels[63], 255);
    EXPECT_EQ(scope.gl()->glGetError(), 0u);
  }
}

}  // namespace
}  // namespace vexa
