#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cef_view/osr/win/osr_renderer_d3d11.h"
#include "platform/win/src/frame_sink.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_surface.h"
#include "platform/win/src/window_system.h"
#include "test_support.h"

namespace cefview {
namespace {

using platform::VirtualDesktop;
using Pixels = std::vector<uint8_t>;  // BGRA rows

// Exposes the protected state a resize test looks at.
class ProbeRenderer : public OsrRendererD3D11 {
 public:
  using OsrRendererD3D11::OsrRendererD3D11;
  std::pair<int, int> size() {
    int w = 0, h = 0;
    getSize(w, h);
    return {w, h};
  }
  std::pair<int, int> surfaceSize() const {
    return swapChain() ? std::pair{swapChain()->width(), swapChain()->height()} : std::pair{0, 0};
  }
  using OsrRendererD3D11::requestResize;
  int initializeCount = 0;
  bool initialize() override {
    ++initializeCount;
    return OsrRendererD3D11::initialize();
  }
};

// A BGRA buffer whose every pixel differs: premultiplied (no channel above alpha).
Pixels pattern(int width, int height, uint8_t seed) {
  Pixels p(static_cast<size_t>(width) * height * 4);
  for (int i = 0; i < width * height; ++i) {
    uint8_t a = static_cast<uint8_t>(seed + 37 * i);
    p[i * 4 + 0] = static_cast<uint8_t>(a * (i % 3) / 2);
    p[i * 4 + 1] = static_cast<uint8_t>(a / 3);
    p[i * 4 + 2] = static_cast<uint8_t>(a - (i % 5));
    if (p[i * 4 + 2] > a) p[i * 4 + 2] = 0;
    p[i * 4 + 3] = a;
  }
  return p;
}

// Keeps the last frame presented, as rows of BGRA without padding.
class CaptureSink : public platform::FrameSink {
 public:
  CaptureSink(Pixels& frame, int& count) : frame_(frame), count_(count) {}
  bool present(HWND, const uint8_t* bgra, int w, int h, int stride) override {
    frame_.clear();
    for (int y = 0; y < h; ++y) frame_.insert(frame_.end(), bgra + y * stride, bgra + y * stride + w * 4);
    ++count_;
    return true;
  }

 private:
  Pixels& frame_;
  int& count_;
};

class OsrRendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!platform::GlesDevice::instance()) GTEST_SKIP() << "no EGL device";
    VirtualDesktop::reset();
    WNDCLASS cls;
    cls.lpfnWndProc = DefWindowProc;
    cls.lpszClassName = "Plain";
    ASSERT_NE(RegisterClass(&cls), 0u);
    top_ = CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, 30, 40, kW, kH, nullptr, nullptr);
    view_ = CreateWindowEx(0, "Plain", "", WS_CHILD | WS_VISIBLE, 0, 0, kW, kH, top_, nullptr);
    platform::setFrameSink(std::make_shared<CaptureSink>(frame_, frames_));
  }
  void TearDown() override {
    platform::setFrameSink(nullptr);
    VirtualDesktop::reset();
  }

  static constexpr int kW = 6;
  static constexpr int kH = 4;
  HWND top_ = nullptr;
  HWND view_ = nullptr;
  Pixels frame_;
  int frames_ = 0;
};

TEST_F(OsrRendererTest, TransparentPaintReadsBackExactlyAndDirtyRectanglesUploadOnlyTheirPixels) {
  OsrRendererD3D11 renderer(view_, kW, kH, true);
  ASSERT_TRUE(renderer.start());
  // Before any paint: the initial texture is fully transparent.
  renderer.render();
  EXPECT_EQ(frame_, Pixels(kW * kH * 4, 0));

  Pixels first = pattern(kW, kH, 11);
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, first.data(), kW, kH);
  renderer.requestRender();
  EXPECT_EQ(frame_, first);

  // Only the dirty rectangles of the next buffer reach the frame; rectangles reaching out of
  // the buffer are cut at its edges, and an empty one adds nothing.
  Pixels second = pattern(kW, kH, 200);
  struct Case {
    const char* name;
    CefRenderHandler::RectList dirty;
    std::vector<std::array<int, 4>> inside;  // the parts of the buffer that change
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"one", {CefRect(1, 1, 2, 2)}, {{1, 1, 3, 3}}},
      {"two", {CefRect(0, 0, 1, 1), CefRect(4, 2, 2, 2)}, {{0, 0, 1, 1}, {4, 2, 6, 4}}},
      {"beyond the right and bottom", {CefRect(4, 2, 100, 100)}, {{4, 2, 6, 4}}},
      {"before the left and top", {CefRect(-3, -2, 5, 4)}, {{0, 0, 2, 2}}},
      {"wholly outside", {CefRect(kW, 0, 3, 3), CefRect(0, -5, 3, 5)}, {}},
      {"empty", {CefRect(2, 2, 0, 3)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, first.data(), kW, kH);
    renderer.onPaint(PET_VIEW, c.dirty, second.data(), kW, kH);
    renderer.requestRender();
    Pixels expected = first;
    for (const auto& r : c.inside)
      for (int y = r[1]; y < r[3]; ++y)
        for (int x = r[0]; x < r[2]; ++x)
          for (int k = 0; k < 4; ++k) expected[(y * kW + x) * 4 + k] = second[(y * kW + x) * 4 + k];
    EXPECT_EQ(frame_, expected);
  }

  // Popup paints change nothing.
  Pixels popup(kW * kH * 4, 0xFF);
  renderer.onPaint(PET_POPUP, {CefRect(0, 0, kW, kH)}, popup.data(), kW, kH);
  renderer.render();
  EXPECT_EQ(frame_, first);
  renderer.stop();
}

TEST_F(OsrRendererTest, OpaqueViewIsBlackWithoutFrameAndIgnoresAlphaInComposition) {
  OsrRendererD3D11 renderer(view_, kW, kH, false);
  ASSERT_TRUE(renderer.start());
  renderer.render();
  Pixels black(kW * kH * 4, 0);
  for (int i = 0; i < kW * kH; ++i) black[i * 4 + 3] = 255;
  EXPECT_EQ(frame_, black);

  // Opaque frames: fully opaque pixels as they are, fully transparent ones leave the black.
  Pixels paint(kW * kH * 4, 0);
  for (int i = 0; i < kW * kH; i += 2)
    paint[i * 4 + 0] = 10, paint[i * 4 + 1] = 20, paint[i * 4 + 2] = 30, paint[i * 4 + 3] = 255;
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, paint.data(), kW, kH);
  renderer.render();
  Pixels expected = black;
  for (int i = 0; i < kW * kH; i += 2)
    expected[i * 4 + 0] = 10, expected[i * 4 + 1] = 20, expected[i * 4 + 2] = 30;
  EXPECT_EQ(frame_, expected);
}

TEST_F(OsrRendererTest, ResizeFollowsTheLastBoundsAndNewPaintSizesReplaceTheTexture) {
  ProbeRenderer renderer(view_, kW, kH, true);
  ASSERT_TRUE(renderer.start());
  EXPECT_EQ(renderer.initializeCount, 1);
  renderer.updateBounds(0, 0, 0, 9);
  renderer.updateBounds(0, 0, 9, -1);
  renderer.render();
  EXPECT_EQ(renderer.size(), (std::pair{kW, kH}));
  // Several bounds before a frame: one resize to the last, in place (no rebuild).
  renderer.updateBounds(0, 0, 9, 9);
  renderer.updateBounds(0, 0, 3, 2);
  renderer.render();
  EXPECT_EQ(renderer.size(), (std::pair{3, 2}));
  EXPECT_EQ(renderer.surfaceSize(), (std::pair{3, 2}));
  EXPECT_EQ(renderer.initializeCount, 1);
  // The same size with everything in place does nothing.
  renderer.updateBounds(0, 0, 3, 2);
  renderer.render();
  EXPECT_EQ(renderer.initializeCount, 1);
  // A pending request stays as it is.
  renderer.requestResize(2, 2);
  renderer.requestResize(5, 5);
  renderer.render();
  EXPECT_EQ(renderer.size(), (std::pair{2, 2}));

  // A paint of a new size replaces the texture; the frame shows it at the view's size.
  Pixels small = pattern(2, 2, 90);
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, 2, 2)}, small.data(), 2, 2);
  renderer.render();
  Pixels expected(kW * kH * 4, 0);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x)
      for (int k = 0; k < 4; ++k) expected[(y * kW + x) * 4 + k] = small[(y * 2 + x) * 4 + k];
  EXPECT_EQ(frame_, expected);
}

TEST_F(OsrRendererTest, FailuresAreLoggedAndSkipped) {
  testing::ScratchDir dir;
  testing::CapturedLog log(dir);
  OsrRendererD3D11 renderer(view_, kW, kH, true);
  Pixels paint = pattern(kW, kH, 1);
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, paint.data(), kW, kH);
  renderer.onAcceleratedPaint(PET_VIEW, {}, CefAcceleratedPaintInfo{});
  renderer.render();
  EXPECT_EQ(frames_, 0);
  std::string text = log.text();
  EXPECT_NE(text.find("onPaint() FAILED - device or context is null"), std::string::npos);
  EXPECT_NE(text.find("onAcceleratedPaint() FAILED - device or context is null"), std::string::npos);

  // A second renderer cannot take a window that has a swap chain already.
  ASSERT_TRUE(renderer.start());
  EXPECT_NE(log.text().find("OsrRendererD3D11 initialized successfully"), std::string::npos);
  OsrRendererD3D11 second(view_, kW, kH, true);
  EXPECT_FALSE(second.start());
  EXPECT_NE(log.text().find("createDeviceAndSwapchain() FAILED"), std::string::npos);
  // Stopping twice is safe; a stopped renderer presents nothing.
  renderer.stop();
  renderer.stop();
  renderer.render();
  EXPECT_EQ(frames_, 0);
}

TEST(OsrRendererDeviceLost, ExactlyTheFourLossCodes) {
  const struct {
    uint32_t code;
    bool lost;
  } cases[] = {{0x887A0005, true}, {0x887A0006, true},  {0x887A0007, true},
               {0x887A0020, true}, {0x887A000A, false}, {0x887A0001, false},
               {0, false},         {1, false},          {0x80004005, false}};
  for (const auto& c : cases)
    EXPECT_EQ(OsrRendererD3D11::isDeviceLost(static_cast<HRESULT>(c.code)), c.lost) << std::hex << c.code;
}

}  // namespace
}  // namespace cefview
