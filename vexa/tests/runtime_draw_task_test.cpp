#include "vexa/src/gpu/runtime_draw_task.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "vexa/src/core/bitmap.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/runtime_effect.h"
#include "vexa/src/gpu/command_encoder.h"
#include "vexa/src/gpu/const_color_processor.h"
#include "vexa/src/gpu/drawing_buffer.h"
#include "vexa/src/gpu/drawing_manager.h"
#include "vexa/src/gpu/proxy_provider.h"
#include "vexa/src/gpu/render_target.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/src/gpu/texture_effect.h"
#include "vexa/src/gpu/texture_view.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

constexpr int kWidth = 8;
constexpr int kHeight = 4;

// Keeps what the task hands over so the test can read it after the submission.
class CapturingEffect final : public RuntimeEffect {
 public:
  explicit CapturingEffect(bool result = true) : result_(result) {}
  bool onDraw(CommandEncoder*, const std::vector<std::shared_ptr<GPUTexture>>& inputs,
              std::shared_ptr<GPUTexture> output, const Point* offset) const override {
    ++calls;
    this->inputs = inputs;
    this->output = std::move(output);
    if (offset != nullptr) this->offset = *offset;
    return result_;
  }

  mutable int calls = 0;
  mutable std::vector<std::shared_ptr<GPUTexture>> inputs;
  mutable std::shared_ptr<GPUTexture> output;
  mutable Point offset;

 private:
  bool result_;
};

// Rows of distinct colours so that a flipped or shifted copy shows.
std::vector<uint8_t> SourcePixels(bool alphaOnly) {
  const int bpp = alphaOnly ? 1 : 4;
  std::vector<uint8_t> pixels(kWidth * kHeight * bpp);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(y * kWidth + x) * bpp];
      if (alphaOnly) {
        p[0] = static_cast<uint8_t>(30 + 50 * y + 3 * x);
      } else {
        p[0] = static_cast<uint8_t>(40 + 60 * y);
        p[1] = static_cast<uint8_t>(20 + 25 * x);
        p[2] = static_cast<uint8_t>(200 - 40 * y);
        p[3] = 255;
      }
    }
  }
  return pixels;
}

std::shared_ptr<TextureProxy> Upload(Context* context, const std::vector<uint8_t>& pixels, bool alphaOnly,
                                     std::shared_ptr<ColorSpace> colorSpace = nullptr) {
  Bitmap bitmap(kWidth, kHeight, alphaOnly, false, std::move(colorSpace));
  auto* dst = static_cast<uint8_t*>(bitmap.lockPixels());
  const size_t row = kWidth * (alphaOnly ? 1 : 4);
  for (int y = 0; y < kHeight; ++y) std::copy_n(&pixels[y * row], row, dst + y * bitmap.rowBytes());
  bitmap.unlockPixels();
  return context->proxyProvider()->createTextureProxy(bitmap.makeBuffer());
}

// The same pixels in a render target stored bottom row first.
std::shared_ptr<TextureProxy> BottomLeftCopy(Context* context, std::shared_ptr<TextureProxy> source,
                                             bool mipmapped = false) {
  auto target = RenderTargetProxy::Make(context, kWidth, kHeight, source->isAlphaOnly(), 1, mipmapped,
                                        ImageOrigin::BottomLeft);
  auto* manager = context->drawingManager();
  auto* allocator = manager->getDrawingBuffer()->drawingAllocator();
  TextureSamplingArgs args;
  args.minFilterMode = args.magFilterMode = FilterMode::Nearest;
  EXPECT_TRUE(manager->fillRenderTarget(target, TextureEffect::Make(allocator, std::move(source), args)));
  return target->asTextureProxy();
}

void ExpectNear(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  int worst = 0;
  for (size_t i = 0; i < actual.size(); ++i) worst = std::max(worst, std::abs(actual[i] - expected[i]));
  EXPECT_LE(worst, tolerance);
}

TEST(RuntimeDrawTaskTest, FlatInputsPassUnchangedAndOthersAreRedrawnTopLeft) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  const auto rgba = SourcePixels(false);
  const auto alpha = SourcePixels(true);
  auto flat = Upload(context, rgba, false);
  auto flipped = BottomLeftCopy(context, Upload(context, rgba, false));
  auto flippedAlpha = BottomLeftCopy(context, Upload(context, alpha, true));
  auto mipmapped = BottomLeftCopy(context, Upload(context, rgba, false), true);
  auto output = RenderTargetProxy::Make(context, kWidth, kHeight);
  auto effect = std::make_shared<CapturingEffect>();
  context->drawingManager()->addRuntimeDrawTask(
      output, {{flat, nullptr}, {flipped, nullptr}, {flippedAlpha, nullptr}, {mipmapped, nullptr}}, effect,
      Point{-10.5f, -20});
  ASSERT_TRUE(context->flushAndSubmit(true));

  ASSERT_EQ(effect->calls, 1);
  ASSERT_EQ(effect->inputs.size(), 4u);
  EXPECT_EQ(effect->inputs[0], flat->getTextureView()->getTexture());
  EXPECT_EQ(effect->output, output->getRenderTarget()->getRenderTexture());
  EXPECT_EQ(effect->offset.x, -10.5f);
  EXPECT_EQ(effect->offset.y, -20.0f);
  // The bottom-left inputs arrive as new single-sampled top-left copies of their own size; only
  // the copy of a mipmapped input has mipmaps.
  for (size_t i : {1u, 2u, 3u}) {
    const auto& copy = effect->inputs[i];
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(copy->width(), kWidth);
    EXPECT_EQ(copy->height(), kHeight);
    EXPECT_EQ(copy->descriptor().sampleCount, 1);
    EXPECT_EQ(copy->descriptor().mipLevelCount > 1, i == 3u);
  }
  EXPECT_EQ(effect->inputs[1]->format(), PixelFormat::RGBA_8888);
  EXPECT_EQ(effect->inputs[2]->format(), PixelFormat::ALPHA_8);
  ExpectNear(ReadPixelsDirect(scope, effect->inputs[1].get()), rgba, 0);
  ExpectNear(ReadPixelsDirect(scope, effect->inputs[2].get()), alpha, 0);
}

TEST(RuntimeDrawTaskTest, LaterInputsAreConvertedToTheFirstInputsColourSpace) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  const auto rgba = SourcePixels(false);
  auto p3 = ColorSpace::MakeDisplayP3();
  auto first = Upload(context, rgba, false);
  auto second = Upload(context, rgba, false, p3);
  auto alphaP3 = Upload(context, SourcePixels(true), true, p3);
  auto output = RenderTargetProxy::Make(context, kWidth, kHeight);
  auto effect = std::make_shared<CapturingEffect>();
  context->drawingManager()->addRuntimeDrawTask(output, {{first, nullptr}, {second, p3}, {alphaP3, p3}},
                                                effect, Point{0, 0});
  ASSERT_TRUE(context->flushAndSubmit(true));
  ASSERT_EQ(effect->inputs.size(), 3u);
  EXPECT_EQ(effect->inputs[0], first->getTextureView()->getTexture());
  EXPECT_NE(effect->inputs[1], second->getTextureView()->getTexture());

  auto expected = rgba;
  ConvertColorSpaceInPlace(kWidth, kHeight, ColorType::RGBA8888, AlphaType::Premultiplied, kWidth * 4, p3,
                           ColorSpace::MakeSRGB(), expected.data());
  ASSERT_NE(expected, rgba);
  ExpectNear(ReadPixelsDirect(scope, effect->inputs[1].get()), expected, 2);
  // Coverage has no colour: the alpha-only input is copied as it is.
  ExpectNear(ReadPixelsDirect(scope, effect->inputs[2].get()), SourcePixels(true), 0);
}

TEST(RuntimeDrawTaskTest, FailuresAreReportedAndLaterPassesOfTheFlushStillRun) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  auto* context = scope.context();
  auto* manager = context->drawingManager();
  auto flat = Upload(context, SourcePixels(false), false);
  auto flipped = BottomLeftCopy(context, Upload(context, SourcePixels(false), false));

  // A null input stops the task at its index; the inputs after it are not looked at.
  auto skipped = std::make_shared<CapturingEffect>();
  manager->addRuntimeDrawTask(RenderTargetProxy::Make(context, kWidth, kHeight),
                              {{flat, nullptr}, {nullptr, nullptr}, {flipped, nullptr}}, skipped, Point{});
  // An effect that fails is reported.
  auto failing = std::make_shared<CapturingEffect>(false);
  manager->addRuntimeDrawTask(RenderTargetProxy::Make(context, kWidth, kHeight), {{flipped, nullptr}},
                              failing, Point{});
  // Nothing is recorded without inputs, a target or an effect.
  auto unused = std::make_shared<CapturingEffect>();
  manager->addRuntimeDrawTask(RenderTargetProxy::Make(context, kWidth, kHeight), {}, unused, Point{});
  manager->addRuntimeDrawTask(nullptr, {{flat, nullptr}}, unused, Point{});
  // A draw recorded after the tasks still reaches its target.
  auto after = RenderTargetProxy::Make(context, kWidth, kHeight);
  ASSERT_TRUE(manager->fillRenderTarget(
      after, ConstColorProcessor::Make(manager->getDrawingBuffer()->drawingAllocator(), Color{0, 1, 0, 1},
                                       ConstColorProcessor::InputMode::Ignore)));

  testing::internal::CaptureStderr();
  ASSERT_TRUE(context->flushAndSubmit(true));
  const auto log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(skipped->calls, 0);
  EXPECT_EQ(failing->calls, 1);
  EXPECT_EQ(unused->calls, 0);
  EXPECT_NE(log.find("RuntimeDrawTask::execute() Failed to get the input 1 texture view!\n"),
            std::string::npos);
  EXPECT_NE(log.find("RuntimeDrawTask::execute() Failed to draw the runtime effect!\n"), std::string::npos);
  const auto pixels = ReadPixelsDirect(scope, after->getRenderTarget()->getRenderTexture().get());
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kWidth * kHeight * 4));
  EXPECT_EQ(pixels[0], 0);
  EXPECT_EQ(pixels[1], 255);
  EXPECT_EQ(pixels[3], 255);
}

}  // namespace
}  // namespace vexa
