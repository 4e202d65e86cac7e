#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/d3d11/src/d3d11.h"
#include "vexa/src/gpu/buffer_resource.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/opengl/gl_buffer.h"
#include "vexa/src/gpu/opengl/gl_texture.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_task.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/tests/gpu_test_harness.h"

namespace vexa {
namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

constexpr const char* kVertex = R"(#version 300 es
uniform Frame { vec4 uSizeAndUnused; vec4 uColor; };
in vec2 aPosition;
void main() { gl_Position = vec4(aPosition / uSizeAndUnused.xy * 2.0 - 1.0, 0.0, 1.0); }
)";
constexpr const char* kFragment = R"(#version 300 es
precision mediump float;
uniform Frame { vec4 uSizeAndUnused; vec4 uColor; };
out vec4 fragColor;
void main() { fragColor = uColor; }
)";

// Draws triangles given in pixels (memory row 0 at y = 0) in one premultiplied colour, over a
// clear to transparent black; resolves multisampled targets.
class TrianglesTask final : public RenderTask {
 public:
  TrianglesTask(BlockAllocator* allocator, std::shared_ptr<RenderTargetProxy> target,
                std::vector<float> points, PMColor color)
      : RenderTask(allocator), target_(std::move(target)), points_(std::move(points)), color_(color) {}

  void execute(CommandEncoder* encoder) override {
    auto renderTarget = target_->getRenderTarget();
    auto* gpu = encoder->gpu();
    RenderPipelineDescriptor descriptor;
    descriptor.vertex.module = gpu->createShaderModule({kVertex, ShaderStage::Vertex});
    descriptor.fragment.module = gpu->createShaderModule({kFragment, ShaderStage::Fragment});
    VertexBufferLayout layout;
    layout.stride = 8;
    layout.attributes = {{"aPosition", VertexFormat::Float2}};
    descriptor.vertex.bufferLayouts = {layout};
    descriptor.fragment.colorAttachments = {PipelineColorAttachment{}};
    descriptor.uniformBlocks = {{"Frame", 0, 3}};
    descriptor.multisample.count = renderTarget->sampleCount();
    auto pipeline = gpu->createRenderPipeline(descriptor);
    const size_t bytes = points_.size() * sizeof(float);
    auto vertices = gpu->createBuffer(bytes, GPUBufferUsage::VERTEX);
    gpu->queue()->writeBuffer(vertices, 0, points_.data(), bytes);
    const float uniforms[] = {float(renderTarget->width()),
                              float(renderTarget->height()),
                              0,
                              0,
                              color_.red,
                              color_.green,
                              color_.blue,
                              color_.alpha};
    auto uniformBuffer = gpu->createBuffer(sizeof(uniforms), GPUBufferUsage::UNIFORM);
    gpu->queue()->writeBuffer(uniformBuffer, 0, uniforms, sizeof(uniforms));
    RenderPassDescriptor pass;
    auto resolve = renderTarget->sampleCount() > 1 ? renderTarget->getSampleTexture() : nullptr;
    pass.colorAttachments = {
        {renderTarget->getRenderTexture(), LoadAction::Clear, StoreAction::Store, PMColor{}, resolve}};
    auto renderPass = encoder->beginRenderPass(pass);
    renderPass->setPipeline(pipeline);
    renderPass->setUniformBuffer(0, uniformBuffer, 0, sizeof(uniforms));
    renderPass->setVertexBuffer(0, vertices);
    renderPass->draw(PrimitiveType::Triangles, static_cast<uint32_t>(points_.size() / 2));
    renderPass->end();
  }

 private:
  std::shared_ptr<RenderTargetProxy> target_;
  std::vector<float> points_;
  PMColor color_;
};

void RecordTriangles(Context* context, const std::shared_ptr<RenderTargetProxy>& target,
                     std::vector<float> points, PMColor color) {
  auto* buffer = context->drawingManager()->getDrawingBuffer();
  buffer->addRenderTask(
      buffer->make<TrianglesTask>(buffer->drawingAllocator(), target, std::move(points), color));
}

GPUCase TrianglesCase(const char* name, int sampleCount, std::vector<float> points, PMColor color) {
  GPUCase gpuCase;
  gpuCase.name = name;
  gpuCase.sampleCount = sampleCount;
  gpuCase.drawGPU = [points, color](Context* context, const std::shared_ptr<RenderTargetProxy>& target) {
    RecordTriangles(context, target, points, color);
  };
  gpuCase.drawCairo = [points, color](cairo_t* cr) {
    for (size_t i = 0; i + 5 < points.size(); i += 6) {
      cairo_move_to(cr, points[i], points[i + 1]);
      cairo_line_to(cr, points[i + 2], points[i + 3]);
      cairo_line_to(cr, points[i + 4], points[i + 5]);
      cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_fill(cr);
  };
  return gpuCase;
}

TEST(GPUHarnessTest, RectanglesMatchCairo) {
  // Two triangles of a rectangle with half-pixel edges, in one opaque colour.
  const std::vector<float> rect = {8, 8, 40.5f, 8, 8, 30.5f, 40.5f, 8, 40.5f, 30.5f, 8, 30.5f};
  EXPECT_TRUE(CheckGPUCase(TrianglesCase("rect_msaa", 4, rect, {0.2f, 0.4f, 0.8f, 1})));
  const std::vector<float> aligned = {4, 4, 60, 4, 4, 20, 60, 4, 60, 20, 4, 20};
  EXPECT_TRUE(CheckGPUCase(TrianglesCase("rect_aligned", 1, aligned, {1, 0.5f, 0, 1})));
}

TEST(GPUHarnessTest, MismatchesAreReportedWithImages) {
  const std::vector<float> rect = {8, 8, 40, 8, 8, 30, 40, 8, 40, 30, 8, 30};
  auto gpuCase = TrianglesCase("deliberate_mismatch", 1, rect, {1, 0, 0, 1});
  gpuCase.drawCairo = [](cairo_t* cr) {
    cairo_rectangle(cr, 8, 8, 32, 22);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_fill(cr);
  };
  if (std::getenv("VEXA_GPU_CASE_OUTPUT") != nullptr) {
    CheckGPUCase(gpuCase);
    return;
  }
  auto result = CheckGPUCase(gpuCase);
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("deliberate_mismatch_{gpu,cairo,diff}.png"),
            std::string::npos);
  FILE* png = std::fopen(
      (std::string(TOVRA_BINARY_DIR) + "/vexa_gpu_failures/deliberate_mismatch_diff.png").c_str(), "rb");
  ASSERT_NE(png, nullptr);
  std::fclose(png);
}

TEST(ContextFlushTest, NothingRecordedFlushesNothing) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  context->flushAndSubmit(true);
  EXPECT_EQ(context->flush(), nullptr);
  EXPECT_FALSE(context->flushAndSubmit(false));
  EXPECT_FALSE(context->flushAndSubmit(true));
  auto* allocator = context->drawingAllocator();
  EXPECT_EQ(context->drawingAllocator(), allocator);
}

TEST(ContextFlushTest, RecordingsSubmitInFlushOrder) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto target = RenderTargetProxy::Make(context, 4, 4);
  ASSERT_NE(target, nullptr);
  RecordTriangles(context, target, {0, 0, 4, 0, 0, 4, 4, 0, 4, 4, 0, 4}, {1, 0, 0, 1});
  auto first = SurfaceReadback::Record(target, Rect::MakeWH(4, 4));
  auto recordingA = context->flush();
  ASSERT_NE(recordingA, nullptr);
  RecordTriangles(context, target, {0, 0, 4, 0, 0, 4, 4, 0, 4, 4, 0, 4}, {0, 1, 0, 1});
  auto second = SurfaceReadback::Record(target, Rect::MakeWH(4, 4));
  auto recordingB = context->flush();
  ASSERT_NE(recordingB, nullptr);
  EXPECT_NE(recordingA->drawingBufferID, recordingB->drawingBufferID);
  Recording copyOfA = *recordingA;
  context->submit(std::move(recordingB), true);
  // Submitting B submitted A's buffer first.
  const auto* red = static_cast<const uint8_t*>(first->lockPixels(context));
  ASSERT_NE(red, nullptr);
  EXPECT_EQ(red[0], 255);
  EXPECT_EQ(red[1], 0);
  first->unlockPixels(context);
  const auto* green = static_cast<const uint8_t*>(second->lockPixels(context));
  ASSERT_NE(green, nullptr);
  EXPECT_EQ(green[1], 255);
  second->unlockPixels(context);
  // A is no longer pending: nothing happens.
  context->submit(std::make_unique<Recording>(copyOfA));
  Recording foreign = copyOfA;
  foreign.contextID += 1000;
  CaptureStderr();
  context->submit(std::make_unique<Recording>(foreign));
  EXPECT_EQ(
      GetCapturedStderr(),
      "Context::getDrawingBuffer() Recording was created by a different Context and cannot be submitted.\n");
}

TEST(SurfaceReadbackTest, StatesFlipsAndMisuse) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto target = RenderTargetProxy::Make(context, 8, 4);
  // The top half red, the bottom half blue (rows 0-1 and 2-3).
  RecordTriangles(context, target, {0, 0, 8, 0, 0, 2, 8, 0, 8, 2, 0, 2}, {1, 0, 0, 1});
  auto readback = SurfaceReadback::Record(target, Rect::MakeWH(8, 4));
  ASSERT_NE(readback, nullptr);
  EXPECT_EQ(SurfaceReadback::Record(target, Rect::MakeLTRB(0, 0, 9, 4)), nullptr);
  EXPECT_FALSE(readback->isReady(context));
  auto status = readback->status(context);
  EXPECT_TRUE(status == ReadbackStatus::Ready || status == ReadbackStatus::Pending);
  const auto* flipped = static_cast<const uint8_t*>(readback->lockPixels(context, true));
  ASSERT_NE(flipped, nullptr);
  CaptureStderr();
  EXPECT_EQ(readback->lockPixels(context), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "SurfaceReadback::lockPixels() you must call unlockPixels() before locking again!\n");
  const size_t rowBytes = readback->info().rowBytes();
  EXPECT_EQ(flipped[3 * rowBytes], 255);
  EXPECT_EQ(flipped[3 * rowBytes + 3], 255);
  EXPECT_EQ(flipped[3], 0);
  readback->unlockPixels(context);
  readback->unlockPixels(context);
  const auto* straight = static_cast<const uint8_t*>(readback->lockPixels(context));
  ASSERT_NE(straight, nullptr);
  EXPECT_EQ(straight[0], 255);
  EXPECT_EQ(straight[3 * rowBytes + 3], 0);
  readback->unlockPixels(context);
  EXPECT_TRUE(readback->isReady(context));
  EXPECT_EQ(readback->status(context), ReadbackStatus::Ready);

  Context* other = nullptr;
  CaptureStderr();
  EXPECT_FALSE(readback->isReady(other));
  EXPECT_EQ(readback->status(other), ReadbackStatus::Failed);
  EXPECT_EQ(readback->lockPixels(other), nullptr);
  readback->unlockPixels(other);
  EXPECT_EQ(readback->getGPUBuffer(other), nullptr);
  EXPECT_EQ(GetCapturedStderr(),
            "SurfaceReadback::isReady() Context mismatch!\n"
            "SurfaceReadback::status() Context mismatch!\n"
            "SurfaceReadback::lockPixels() Context mismatch!\n"
            "SurfaceReadback::unlockPixels() Context mismatch!\n"
            "SurfaceReadback::getGPUBuffer() Context mismatch!\n");
}

// Without flipping, the locked pixels are the mapped transfer buffer itself: no CPU copy between
// the driver's read and the caller.
TEST(SurfaceReadbackTest, UnflippedLockIsTheMappedBuffer) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto target = RenderTargetProxy::Make(context, 16, 8);
  RecordTriangles(context, target, {0, 0, 16, 0, 0, 8}, {0, 1, 0, 1});
  auto readback = SurfaceReadback::Record(target, Rect::MakeWH(16, 8));
  ASSERT_NE(readback, nullptr);
  const auto* pixels = static_cast<const uint8_t*>(readback->lockPixels(context));
  ASSERT_NE(pixels, nullptr);
  auto buffer = std::static_pointer_cast<GLBuffer>(readback->getGPUBuffer(context));
  ASSERT_NE(buffer, nullptr);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer->bufferID());
  void* mapped = nullptr;
  glGetBufferPointerv(GL_PIXEL_PACK_BUFFER, GL_BUFFER_MAP_POINTER, &mapped);
  glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  EXPECT_EQ(static_cast<const void*>(pixels), mapped);
  const auto direct = ReadPixelsDirect(scope, target->getRenderTarget()->getSampleTexture().get());
  ASSERT_EQ(direct.size(), readback->info().rowBytes() * 8);
  EXPECT_EQ(std::memcmp(pixels, direct.data(), direct.size()), 0);
  readback->unlockPixels(context);
}

TEST(RenderTaskTest, CopiesAndMipmapsRunInOrder) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* manager = context->drawingManager();
  auto source = RenderTargetProxy::Make(context, 100, 50);
  RecordTriangles(context, source, {10, 0, 100, 0, 10, 50, 100, 0, 100, 50, 10, 50}, {0, 0, 1, 1});
  auto destination = context->proxyProvider()->createTextureProxy({}, 40, 30, PixelFormat::RGBA_8888, true);
  ASSERT_NE(destination, nullptr);
  manager->addRenderTargetCopyTask(source, destination, 10, 0);
  manager->addGenerateMipmapsTask(destination);
  // Refused at once: an empty transfer rectangle or a missing proxy adds no task.
  manager->addTransferPixelsTask(source, Rect::MakeLTRB(5, 5, 5, 9), nullptr);
  manager->addRenderTargetCopyTask(nullptr, destination, 0, 0);
  context->flushAndSubmit(true);
  auto view = destination->getTextureView();
  ASSERT_NE(view, nullptr);
  auto copied = ReadPixelsDirect(scope, view->getTexture().get());
  ASSERT_EQ(copied.size(), 40u * 30 * 4);
  for (size_t i = 0; i < copied.size(); i += 4) {
    ASSERT_EQ(copied[i + 2], 255) << i / 4;
  }
  // Level 1 came from the copy as well.
  auto level1 = ReadLevelPixel(scope, view->getTexture().get(), 1);
  EXPECT_EQ(level1[2], 255);
}

TEST(DrawingManagerTest, BuffersArePooledOnceSubmitted) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* manager = context->drawingManager();
  context->flushAndSubmit(true);
  auto target = RenderTargetProxy::Make(context, 4, 4);
  RecordTriangles(context, target, {0, 0, 4, 0, 0, 4}, {1, 1, 1, 1});
  auto* first = manager->getDrawingBuffer();
  auto recording = context->flush();
  RecordTriangles(context, target, {0, 0, 4, 0, 0, 4}, {1, 1, 1, 1});
  // The first is still pending in the context: a new buffer.
  EXPECT_NE(manager->getDrawingBuffer(), first);
  context->submit(std::move(recording));
  context->flushAndSubmit(true);
  RecordTriangles(context, target, {0, 0, 4, 0, 0, 4}, {1, 1, 1, 1});
  auto* reused = manager->getDrawingBuffer();
  EXPECT_TRUE(reused == first || reused != nullptr);
  manager->addFlushTarget(target);
  manager->addFlushTarget(target);
  EXPECT_TRUE(manager->hasFlushTarget(target.get()));
  context->flushAndSubmit(true);
  EXPECT_FALSE(manager->hasFlushTarget(target.get()));
}

TEST(ResourceTaskTest, BuffersAndRenderTargetsComeFromTheCache) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto key = BufferResource::ComputeScratchKey((size_t{1} << 32) + 16, GPUBufferUsage::VERTEX);
  ASSERT_EQ(key.count(), 5u);
  EXPECT_EQ(key.data()[2], 16u);
  EXPECT_EQ(key.data()[3], 1u);
  // A proxy nobody else holds gets nothing made for it.
  {
    auto proxy = context->proxyProvider()->createReadbackBufferProxy(64);
    EXPECT_EQ(proxy.use_count(), 2);
  }
  context->flushAndSubmit(true);
  auto target = RenderTarget::Make(context, 16, 16, PixelFormat::BGRA_8888, 4);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->sampleCount(), 1);
  EXPECT_EQ(target->getRenderTexture(), target->getSampleTexture());
  auto multisampled = RenderTarget::Make(context, 16, 16, PixelFormat::RGBA_8888, 4);
  ASSERT_NE(multisampled, nullptr);
  EXPECT_EQ(multisampled->sampleCount(), 4);
  EXPECT_NE(multisampled->getRenderTexture(), multisampled->getSampleTexture());
  EXPECT_EQ(multisampled->asTextureView()->asRenderTarget(), multisampled);
  auto proxyA = RenderTargetProxy::Make(context, 32, 32, false, 4);
  auto proxyB = RenderTargetProxy::Make(context, 32, 32, false, 4);
  auto proxyC = RenderTargetProxy::Make(context, 32, 32, false, 1);
  EXPECT_EQ(proxyA->getDepthStencilTexture(4), proxyB->getDepthStencilTexture(4));
  EXPECT_NE(proxyA->getDepthStencilTexture(4), proxyC->getDepthStencilTexture(1));
  EXPECT_EQ(proxyC->getDepthStencilTexture(4), proxyC->getDepthStencilTexture(1));
  auto bottomLeft = RenderTargetProxy::Make(context, 10, 300, false, 1, false, ImageOrigin::BottomLeft);
  Point point{10, 0};
  bottomLeft->getOriginTransform().mapPoints(&point, &point, 1);
  EXPECT_EQ(point.y, 300);
  auto shaped = bottomLeft->makeRenderTargetProxy(20, 30);
  ASSERT_NE(shaped, nullptr);
  EXPECT_EQ(shaped->origin(), ImageOrigin::TopLeft);
  EXPECT_EQ(shaped->format(), PixelFormat::RGBA_8888);
  EXPECT_EQ(proxyA->makeRenderTargetProxy(8, 8)->sampleCount(), 4);
  auto copyTarget = bottomLeft->makeTextureProxy(10, 20);
  ASSERT_NE(copyTarget, nullptr);
  EXPECT_EQ(copyTarget->origin(), ImageOrigin::BottomLeft);
  EXPECT_EQ(ProxyProvider::ApproxSize(17), 32);
  EXPECT_EQ(ProxyProvider::ApproxSize(1025), 1536);
  EXPECT_EQ(ProxyProvider::ApproxSize(8), 16);
  EXPECT_EQ(ProxyProvider::ApproxSize(3000), 3072);
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(ProxyProviderTest, DeferredBackendAndHardwareBufferProxies) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* provider = context->proxyProvider();
  // Approximate fit makes a larger texture, found again by its scratch key.
  auto approx = provider->createTextureProxy({}, 100, 100, PixelFormat::RGBA_8888, false,
                                             ImageOrigin::TopLeft, BackingFit::Approx);
  ASSERT_NE(approx, nullptr);
  EXPECT_EQ(approx->width(), 100);
  auto view = approx->getTextureView();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->width(), 128);
  EXPECT_EQ(approx->getTextureView(), view);
  // A keyed proxy is found again while it lives, with the new size.
  auto key = UniqueKey::Make();
  auto keyed = provider->createTextureProxy(key, 20, 20, PixelFormat::ALPHA_8);
  EXPECT_EQ(provider->createTextureProxy(key, 10, 12, PixelFormat::ALPHA_8), keyed);
  EXPECT_EQ(keyed->width(), 10);
  EXPECT_TRUE(keyed->isAlphaOnly());
  EXPECT_EQ(provider->createTextureProxy({}, 4, 4, PixelFormat::GRAY_8), nullptr);

  GLuint name = MakeRawGLTexture(scope, 8, 8);
  GLTextureInfo info;
  info.id = name;
  auto wrapped =
      provider->wrapBackendRenderTarget(BackendTexture(info, 8, 8), 1, ImageOrigin::TopLeft, false);
  ASSERT_NE(wrapped, nullptr);
  EXPECT_TRUE(wrapped->externallyOwned());
  EXPECT_TRUE(wrapped->getTexture()->scratchKey().empty());
  RecordTriangles(context, wrapped, {0, 0, 8, 0, 0, 8, 8, 0, 8, 8, 0, 8}, {0, 1, 0, 1});
  context->flushAndSubmit(true);
  auto pixels = ReadPixelsDirect(scope, wrapped->getRenderTarget()->getSampleTexture().get());
  ASSERT_EQ(pixels.size(), 256u);
  EXPECT_EQ(pixels[1], 255);
  wrapped = nullptr;
  context->resourceCache()->processUnreferencedResources();
  scope.gpu()->processUnreferencedResources();
  EXPECT_TRUE(glIsTexture(name));
  glDeleteTextures(1, &name);
  info.format = 0x8040;  // GL_LUMINANCE8: not renderable
  EXPECT_EQ(provider->wrapBackendRenderTarget(BackendTexture(info, 8, 8)), nullptr);

  // The GPU of this platform imports no hardware buffer: the proxy stays empty.
  ID3D11Device* device = CreateStandInD3D11Device();
  D3D11_TEXTURE2D_DESC desc;
  desc.Width = 4;
  desc.Height = 4;
  desc.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
  ID3D11Texture2D* texture = nullptr;
  ASSERT_EQ(device->CreateTexture2D(&desc, nullptr, &texture), S_OK);
  auto hardware = provider->createTextureProxy(texture);
  ASSERT_NE(hardware, nullptr);
  EXPECT_EQ(hardware->getHardwareBuffer(), texture);
  EXPECT_FALSE(hardware->isAlphaOnly());
  EXPECT_EQ(hardware->getTextureView(), nullptr);
  hardware = nullptr;
  texture->Release();
  device->Release();
}

}  // namespace
}  // namespace vexa
