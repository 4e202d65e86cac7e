#include <EGL/egl.h>
#include <GLES3/gl3.h>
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
    platform::recordedFrames().clear();
  }
  void TearDown() override {
    platform::recordedFrames().clear();
    VirtualDesktop::reset();
  }

  static constexpr int kW = 6;
  static constexpr int kH = 4;
  HWND top_ = nullptr;
  HWND view_ = nullptr;
  // The top-level window's last frame as the virtual desktop's sink recorded it (rows without
  // padding); empty before any.
  Pixels frame() const {
    auto last = platform::recordedFrames().lastFrame(top_);
    return last ? last->pixels : Pixels();
  }
};

TEST_F(OsrRendererTest, TransparentPaintReadsBackExactlyAndDirtyRectanglesUploadOnlyTheirPixels) {
  OsrRendererD3D11 renderer(view_, kW, kH, true);
  ASSERT_TRUE(renderer.start());
  // Before any paint: the initial texture is fully transparent.
  renderer.render();
  EXPECT_EQ(frame(), Pixels(kW * kH * 4, 0));

  Pixels first = pattern(kW, kH, 11);
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, first.data(), kW, kH);
  renderer.requestRender();
  EXPECT_EQ(frame(), first);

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
    EXPECT_EQ(frame(), expected);
  }

  // Popup paints change nothing.
  Pixels popup(kW * kH * 4, 0xFF);
  renderer.onPaint(PET_POPUP, {CefRect(0, 0, kW, kH)}, popup.data(), kW, kH);
  renderer.render();
  EXPECT_EQ(frame(), first);
  renderer.stop();
}

TEST_F(OsrRendererTest, OpaqueViewIsBlackWithoutFrameAndIgnoresAlphaInComposition) {
  OsrRendererD3D11 renderer(view_, kW, kH, false);
  ASSERT_TRUE(renderer.start());
  renderer.render();
  Pixels black(kW * kH * 4, 0);
  for (int i = 0; i < kW * kH; ++i) black[i * 4 + 3] = 255;
  EXPECT_EQ(frame(), black);

  // Opaque frames: fully opaque pixels as they are, fully transparent ones leave the black.
  Pixels paint(kW * kH * 4, 0);
  for (int i = 0; i < kW * kH; i += 2)
    paint[i * 4 + 0] = 10, paint[i * 4 + 1] = 20, paint[i * 4 + 2] = 30, paint[i * 4 + 3] = 255;
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, paint.data(), kW, kH);
  renderer.render();
  Pixels expected = black;
  for (int i = 0; i < kW * kH; i += 2)
    expected[i * 4 + 0] = 10, expected[i * 4 + 1] = 20, expected[i * 4 + 2] = 30;
  EXPECT_EQ(frame(), expected);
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
  EXPECT_EQ(frame(), expected);
}

TEST_F(OsrRendererTest, FailuresAreLoggedAndSkipped) {
  testing::ScratchDir dir;
  testing::CapturedLog log(dir);
  OsrRendererD3D11 renderer(view_, kW, kH, true);
  Pixels paint = pattern(kW, kH, 1);
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, paint.data(), kW, kH);
  renderer.onAcceleratedPaint(PET_VIEW, {}, CefAcceleratedPaintInfo{});
  renderer.render();
  EXPECT_FALSE(platform::recordedFrames().lastFrame(top_));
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
  EXPECT_FALSE(platform::recordedFrames().lastFrame(top_));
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

// A texture of one premultiplied colour shared as an EGLImage, as the GPU process would share it.
class SharedImage {
 public:
  SharedImage(int width, int height, std::array<uint8_t, 4> rgba) {
    platform::GlesDevice::Scope scope(*platform::GlesDevice::instance());
    std::vector<uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    display_ = eglGetCurrentDisplay();
    image_ = eglCreateImage(display_, eglGetCurrentContext(), EGL_GL_TEXTURE_2D,
                            reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(texture_)), nullptr);
  }
  ~SharedImage() {
    platform::GlesDevice::Scope scope(*platform::GlesDevice::instance());
    if (image_ != EGL_NO_IMAGE) eglDestroyImage(display_, image_);
    glDeleteTextures(1, &texture_);
  }
  CefAcceleratedPaintInfo info() const {
    CefAcceleratedPaintInfo paint;
    paint.shared_texture_handle = image_;
    return paint;
  }
  bool ok() const { return image_ != EGL_NO_IMAGE; }

 private:
  GLuint texture_ = 0;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLImage image_ = EGL_NO_IMAGE;
};

TEST_F(OsrRendererTest, SharedTexturesWinOverPaintsAndStaleSizesAreDropped) {
  OsrRendererD3D11 renderer(view_, kW, kH, true);
  ASSERT_TRUE(renderer.start());
  SharedImage first(kW, kH, {0, 0, 200, 200});
  SharedImage tooWide(kW + 3, kH, {200, 0, 0, 200});
  SharedImage slightlyWide(kW + 2, kH, {0, 100, 0, 100});
  if (!first.ok()) GTEST_SKIP() << "no EGLImage from textures";
  auto uniform = [](std::array<uint8_t, 4> bgra) {
    Pixels p;
    for (int i = 0; i < kW * kH; ++i) p.insert(p.end(), bgra.begin(), bgra.end());
    return p;
  };
  renderer.onAcceleratedPaint(PET_POPUP, {}, first.info());
  renderer.render();
  EXPECT_EQ(frame(), Pixels(kW * kH * 4, 0));
  renderer.onAcceleratedPaint(PET_VIEW, {}, first.info());
  renderer.render();
  EXPECT_EQ(frame(), uniform({200, 0, 0, 200}));
  // Software paints still land in their texture, but the shared texture is what is drawn.
  Pixels paint = pattern(kW, kH, 3);
  renderer.onPaint(PET_VIEW, {CefRect(0, 0, kW, kH)}, paint.data(), kW, kH);
  renderer.render();
  EXPECT_EQ(frame(), uniform({200, 0, 0, 200}));
  // 3 pixels off the view's size: a frame of a stale size, dropped.
  renderer.onAcceleratedPaint(PET_VIEW, {}, tooWide.info());
  renderer.render();
  EXPECT_EQ(frame(), uniform({200, 0, 0, 200}));
  // 2 pixels off: taken (and stretched to the view).
  renderer.onAcceleratedPaint(PET_VIEW, {}, slightlyWide.info());
  renderer.render();
  EXPECT_EQ(frame(), uniform({0, 100, 0, 100}));
  renderer.stop();
}

}  // namespace
}  // namespace cefview
