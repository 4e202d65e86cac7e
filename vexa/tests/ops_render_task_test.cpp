#include "vexa/src/gpu/ops_render_task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/draw_op.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

// Records what a draw binds instead of drawing.
class RecordingRenderPass final : public RenderPass {
 public:
  explicit RecordingRenderPass(const RenderPassDescriptor& descriptor) : RenderPass(descriptor) {}
  GPU* gpu() const override { return nullptr; }
  void setViewport(int, int, int, int) override {}
  void setScissorRect(int x, int y, int width, int height) override { scissor = {x, y, width, height}; }
  void setPipeline(std::shared_ptr<RenderPipeline>) override {}
  void setUniformBuffer(uint32_t, std::shared_ptr<GPUBuffer>, size_t, size_t) override {}
  void setTexture(uint32_t, std::shared_ptr<GPUTexture>, std::shared_ptr<Sampler>) override {}
  void setVertexBuffer(uint32_t, std::shared_ptr<GPUBuffer>, size_t) override {}
  void setIndexBuffer(std::shared_ptr<GPUBuffer>, IndexFormat) override {}
  void setStencilReference(uint32_t) override {}
  void draw(PrimitiveType, uint32_t, uint32_t, uint32_t) override {}
  void drawIndexed(PrimitiveType, uint32_t, uint32_t, uint32_t) override {}

  std::vector<int> scissor;

 protected:
  void onEnd() override {}
};

class RecordingEncoder final : public CommandEncoder {
 public:
  GPU* gpu() const override { return nullptr; }
  void copyTextureToTexture(std::shared_ptr<GPUTexture>, const Rect&, std::shared_ptr<GPUTexture>,
                            const Point&) override {}
  void copyTextureToBuffer(std::shared_ptr<GPUTexture>, const Rect&, std::shared_ptr<GPUBuffer>, size_t,
                           size_t) override {}
  void generateMipmapsForTexture(std::shared_ptr<GPUTexture>) override {}

  std::vector<RenderPassDescriptor> passes;

 protected:
  std::shared_ptr<RenderPass> onBeginRenderPass(const RenderPassDescriptor& descriptor) override {
    passes.push_back(descriptor);
    return std::make_shared<RecordingRenderPass>(descriptor);
  }
  std::shared_ptr<CommandBuffer> onFinish() override { return nullptr; }
};

// An op that logs its execution and destruction.
class LoggingOp final : public DrawOp {
 public:
  LoggingOp(std::vector<std::string>* log, std::string name, bool stencil, std::optional<Rect> bounds)
      : DrawOp(nullptr), log_(log), name_(std::move(name)), stencil_(stencil), bounds_(bounds) {}
  ~LoggingOp() override { log_->push_back("~" + name_); }
  bool needsStencil() const override { return stencil_; }
  std::optional<Rect> stencilBounds() const override { return bounds_; }
  bool execute(RenderPass*, RenderTarget*) override {
    log_->push_back(name_);
    return true;
  }
  uint32_t type() const override { return 99; }

 private:
  std::vector<std::string>* log_;
  std::string name_;
  bool stencil_;
  std::optional<Rect> bounds_;
};

struct OpSpec {
  std::string name;
  bool stencil;
  std::optional<Rect> bounds;
};

// Runs a task over the ops; returns the descriptor of its pass.
RenderPassDescriptor RunTask(const std::shared_ptr<RenderTargetProxy>& proxy,
                             const std::vector<OpSpec>& specs, std::optional<Color> clearColor,
                             std::vector<std::string>* log) {
  BlockAllocator allocator(1024);
  auto** ops = static_cast<DrawOp**>(allocator.allocate(sizeof(DrawOp*) * (specs.size() + 1)));
  for (size_t i = 0; i < specs.size(); ++i) {
    ops[i] = new (allocator.allocate(sizeof(LoggingOp)))
        LoggingOp(log, specs[i].name, specs[i].stencil, specs[i].bounds);
  }
  RecordingEncoder encoder;
  {
    OpsRenderTask task(&allocator, proxy, ops, specs.size(), clearColor);
    task.execute(&encoder);
  }
  EXPECT_EQ(encoder.passes.size(), 1u);
  return encoder.passes.empty() ? RenderPassDescriptor{} : encoder.passes[0];
}

TEST(OpsRenderTaskTest, PassDescriptorLoadsClearsAndBoundsTheStencilClear) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto topLeft = RenderTargetProxy::Make(scope.context(), 64, 100);
  auto bottomLeft =
      RenderTargetProxy::Make(scope.context(), 64, 100, false, 1, false, ImageOrigin::BottomLeft);
  auto multisampled = RenderTargetProxy::Make(scope.context(), 64, 100, false, 4);
  ASSERT_TRUE(topLeft && bottomLeft && multisampled);
  const OpSpec a{"a", true, Rect::MakeLTRB(10.2f, 5.5f, 20.1f, 9.0f)};
  const OpSpec b{"b", true, Rect::MakeLTRB(30, 5, 40, 8)};
  const OpSpec plain{"plain", false, std::nullopt};
  const OpSpec unbounded{"unbounded", true, std::nullopt};
  const OpSpec empty{"empty", true, Rect::MakeLTRB(3, 3, 3, 9)};
  const OpSpec huge{"huge", true, Rect::MakeLTRB(-1e30f, 50.5f, 3e38f, INFINITY)};
  const OpSpec outside{"outside", true, Rect::MakeLTRB(100, 3, 200, 9)};
  struct Row {
    const char* name;
    std::shared_ptr<RenderTargetProxy> proxy;
    std::vector<OpSpec> ops;
    std::optional<Color> clear;
    bool stencil;
    std::optional<Rect> clearArea;
    bool resolve;
  };
  const Row rows[] = {
      {"clear only", topLeft, {}, Color{1, 0, 0, 1}, false, std::nullopt, false},
      {"no stencil ops", topLeft, {plain}, std::nullopt, false, std::nullopt, false},
      {"bounded", topLeft, {a, plain, b}, std::nullopt, true, Rect::MakeLTRB(10, 5, 40, 9), false},
      {"bounded, bottom-left", bottomLeft, {a, b}, std::nullopt, true, Rect::MakeLTRB(10, 91, 40, 95), false},
      {"one unbounded", topLeft, {a, unbounded}, std::nullopt, true, std::nullopt, false},
      {"all empty", topLeft, {empty}, std::nullopt, true, std::nullopt, false},
      // Bounds past the target are cut to it; bounds beside it leave the whole stencil cleared.
      {"huge", topLeft, {huge}, std::nullopt, true, Rect::MakeLTRB(0, 50, 64, 100), false},
      {"outside", topLeft, {outside}, std::nullopt, true, std::nullopt, false},
      {"multisampled", multisampled, {plain}, std::nullopt, false, std::nullopt, true},
  };
  for (const auto& row : rows) {
    std::vector<std::string> log;
    auto descriptor = RunTask(row.proxy, row.ops, row.clear, &log);
    ASSERT_EQ(descriptor.colorAttachments.size(), 1u) << row.name;
    const auto& color = descriptor.colorAttachments[0];
    EXPECT_EQ(color.loadAction, row.clear ? LoadAction::Clear : LoadAction::Load) << row.name;
    EXPECT_EQ(color.clearValue.red, row.clear ? 1.0f : 0.0f) << row.name;
    EXPECT_EQ(color.resolveTexture != nullptr, row.resolve) << row.name;
    const auto& depthStencil = descriptor.depthStencilAttachment;
    EXPECT_EQ(depthStencil.texture != nullptr, row.stencil) << row.name;
    EXPECT_EQ(depthStencil.loadAction, LoadAction::Clear) << row.name;
    ASSERT_EQ(depthStencil.clearRect.has_value(), row.clearArea.has_value()) << row.name;
    if (row.clearArea) EXPECT_EQ(*depthStencil.clearRect, *row.clearArea) << row.name;
    // Every op ran in order and was destroyed right after.
    std::vector<std::string> expected;
    for (const auto& op : row.ops) {
      expected.push_back(op.name);
      expected.push_back("~" + op.name);
    }
    EXPECT_EQ(log, expected) << row.name;
  }
}

class ScissorOp final : public StandardDrawOp {
 public:
  ScissorOp() : StandardDrawOp(nullptr) {}
  uint32_t type() const override { return 98; }

 protected:
  GeometryProcessor* onMakeGeometryProcessor(RenderTarget*) override { return nullptr; }
  bool onDraw(RenderPass*, RenderTarget*) override { return true; }
};

TEST(StandardDrawOpTest, ScissorIsClampedRoundedOutAndFlippedForBottomLeftTargets) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto topLeft = RenderTarget::Make(scope.context(), 100, 50);
  auto bottomLeft =
      RenderTarget::Make(scope.context(), 100, 50, PixelFormat::RGBA_8888, 1, false, ImageOrigin::BottomLeft);
  ASSERT_TRUE(topLeft && bottomLeft);
  struct Row {
    Rect scissor;
    RenderTarget* target;
    std::vector<int> expected;
  };
  const Row rows[] = {
      {Rect::MakeLTRB(10.5f, 20.2f, 30.1f, 40.9f), topLeft.get(), {10, 20, 21, 21}},
      {Rect::MakeLTRB(10.5f, 20.2f, 30.1f, 40.9f), bottomLeft.get(), {10, 9, 21, 21}},
      {Rect::MakeLTRB(-5, -5, 200, 200), topLeft.get(), {0, 0, 100, 50}},
      {Rect::MakeLTRB(10, 10, 10, 30), topLeft.get(), {0, 0, 100, 50}},
  };
  for (const auto& row : rows) {
    ScissorOp op;
    op.setScissorRect(row.scissor);
    RecordingRenderPass pass({});
    op.bindScissor(&pass, row.target);
    EXPECT_EQ(pass.scissor, row.expected) << row.scissor.left << " " << row.scissor.top;
    // Without a geometry processor nothing is bound or drawn.
    EXPECT_FALSE(op.execute(&pass, row.target));
  }
}

}  // namespace
}  // namespace vexa
