#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "vexa/src/core/canvas.h"
#include "vexa/src/core/color_space.h"
#include "vexa/src/core/image.h"
#include "vexa/src/core/image_info.h"
#include "vexa/src/core/surface.h"
#include "vexa/src/gpu/backend_objects.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/gpu_caps.h"
#include "vexa/src/gpu/render_target_proxy.h"
#include "vexa/src/gpu/surface_readback.h"
#include "vexa/src/gpu/window.h"
#include "vexa/tests/gpu_test_device.h"
#include "vexa/tests/image_draw_util.h"

namespace vexa {
namespace {

constexpr int kSize = 8;
using Pixel = std::array<uint8_t, 4>;

// A window without a display: its drawable is an offscreen render target made on request.
class OffscreenWindow final : public Window {
 public:
  OffscreenWindow(std::shared_ptr<Device> device, bool readable,
                  std::shared_ptr<ColorSpace> colorSpace = nullptr)
      : Window(std::move(device)), readable_(readable), colorSpace_(std::move(colorSpace)) {}

  std::shared_ptr<RenderTargetProxy> onMakeRenderTarget(Context* context) override {
    ++targetsMade;
    return RenderTargetProxy::Make(context, kSize, kSize);
  }
  std::shared_ptr<ColorSpace> colorSpace() const override { return colorSpace_; }
  bool acceptsReadback() const override { return readable_; }

  int targetsMade = 0;

 private:
  bool readable_;
  std::shared_ptr<ColorSpace> colorSpace_;
};

CanvasPaint PaintOf(const Color& color) {
  CanvasPaint paint;
  paint.paint.setColor(color);
  return paint;
}

std::vector<uint8_t> ReadSurface(Surface* surface) {
  std::vector<uint8_t> pixels(kSize * kSize * 4);
  const auto info = ImageInfo::Make(kSize, kSize, ColorType::RGBA8888, AlphaType::Premultiplied);
  if (!surface->readPixels(info, pixels.data())) return {};
  return pixels;
}

Pixel At(const std::vector<uint8_t>& pixels, int x, int y) {
  const auto* p = &pixels[static_cast<size_t>((y * kSize + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

// The image's pixels, drawn into a render target of its size and read back.
std::vector<uint8_t> ReadImage(Context* context, const Image& image) {
  return DrawImagePixels(context, image, image.width(), image.height(), {FilterMode::Nearest});
}

const Pixel kRed = {255, 0, 0, 255};
const Pixel kBlue = {0, 0, 255, 255};
const Pixel kGreen = {0, 255, 0, 255};

TEST(SurfaceSourceTest, SurfacesOverOneSourceShareItsRenderTarget) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto window = std::make_shared<OffscreenWindow>(TestDevice(), true, ColorSpace::MakeSRGB());
  EXPECT_EQ(window->getDevice(), TestDevice());
  EXPECT_EQ(context->gpuInfoKind(), static_cast<uint32_t>(Backend::OpenGL));
  EXPECT_EQ(Surface::MakeFromSource(nullptr, window), nullptr);
  EXPECT_EQ(Surface::MakeFromSource(context, nullptr), nullptr);

  auto first = Surface::MakeFromSource(context, window);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(window->targetsMade, 1);
  EXPECT_EQ(first->width(), kSize);
  EXPECT_EQ(first->colorSpace(), window->colorSpace());
  // A new target starts transparent.
  EXPECT_EQ(At(ReadSurface(first.get()), 3, 3), (Pixel{0, 0, 0, 0}));
  first->getCanvas()->clear({1, 0, 0, 1});

  // A second surface over the same source draws into the same target, without clearing it.
  auto second = Surface::MakeFromSource(context, window);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(window->targetsMade, 1);
  EXPECT_EQ(At(ReadSurface(second.get()), 3, 3), kRed);
  second->getCanvas()->drawRect(Rect::MakeXYWH(0, 0, 2, 2), PaintOf({0, 0, 1, 1}));
  const auto shared = ReadSurface(first.get());
  EXPECT_EQ(At(shared, 0, 0), kBlue);
  EXPECT_EQ(At(shared, 5, 5), kRed);

  // A held snapshot is a copy: drawing goes on in the source's target and the snapshot keeps
  // its pixels, through draws and clears.
  auto snapshot = first->makeImageSnapshot();
  ASSERT_NE(snapshot, nullptr);
  EXPECT_EQ(first->makeImageSnapshot(), snapshot);
  first->getCanvas()->drawRect(Rect::MakeXYWH(4, 4, 4, 4), PaintOf({0, 1, 0, 1}));
  first->getCanvas()->clear({0, 1, 0, 1});
  EXPECT_EQ(At(ReadSurface(second.get()), 1, 1), kGreen);
  const auto held = ReadImage(context, *snapshot);
  ASSERT_EQ(held.size(), shared.size());
  EXPECT_EQ(held, shared);
}

TEST(SurfaceSourceTest, SourcesThatRefuseReadBackGiveNoPixels) {
  ScopedTestContext scope;
  auto* context = scope.context();
  ASSERT_NE(context, nullptr);
  auto window = std::make_shared<OffscreenWindow>(TestDevice(), false);
  auto surface = Surface::MakeFromSource(context, window);
  ASSERT_NE(surface, nullptr);
  surface->getCanvas()->clear({1, 0, 0, 1});
  EXPECT_EQ(surface->asyncReadPixels(Rect::MakeWH(2, 2)), nullptr);
  EXPECT_TRUE(ReadSurface(surface.get()).empty());
  // Its snapshot still shows what was drawn.
  auto snapshot = surface->makeImageSnapshot();
  ASSERT_NE(snapshot, nullptr);
  const auto pixels = ReadImage(context, *snapshot);
  ASSERT_FALSE(pixels.empty());
  EXPECT_EQ(At(pixels, 7, 7), kRed);
}

}  // namespace
}  // namespace vexa
