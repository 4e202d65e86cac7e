#include "platform/win/src/window_compositor.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "platform/win/src/frame_sink.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_surface.h"
#include "platform/win/src/window_system.h"

using platform::GlesDevice;
using platform::SurfaceAlpha;
using platform::VirtualDesktop;
using platform::WindowCompositor;
using platform::WindowSurface;

namespace {

using Bgra = std::array<uint8_t, 4>;

struct Frame {
  HWND window = nullptr;
  int width = 0, height = 0;
  std::vector<uint8_t> bgra;
  int count = 0;
  Bgra at(int x, int y) const {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

class CaptureSink : public platform::FrameSink {
 public:
  explicit CaptureSink(Frame& frame) : frame_(frame) {}
  bool present(HWND window, const uint8_t* bgra, int w, int h, int stride) override {
    frame_.window = window;
    frame_.width = w;
    frame_.height = h;
    frame_.bgra.clear();
    for (int y = 0; y < h; ++y)
      frame_.bgra.insert(frame_.bgra.end(), bgra + y * stride, bgra + y * stride + w * 4);
    ++frame_.count;
    return true;
  }

 private:
  Frame& frame_;
};

// A rectangle of one premultiplied colour (RGBA, as GL clears it) drawn into a surface's back
// buffer; y counts from the surface's top row.
struct Fill {
  int x, y, w, h;
  std::array<uint8_t, 4> rgba;
};

void draw(WindowSurface& surface, const std::vector<Fill>& fills) {
  GlesDevice::Scope scope(*GlesDevice::instance());
  ASSERT_TRUE(scope.ok());
  glBindFramebuffer(GL_FRAMEBUFFER, surface.backFramebuffer());
  glClearColor(0, 0, 0, 0);
  glDisable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_SCISSOR_TEST);
  for (const Fill& f : fills) {
    // GL rows count from the bottom; the window's top row is the buffer's last.
    glScissor(f.x, surface.height() - f.y - f.h, f.w, f.h);
    glClearColor(f.rgba[0] / 255.0f, f.rgba[1] / 255.0f, f.rgba[2] / 255.0f, f.rgba[3] / 255.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Premultiplied source-over of one 8-bit channel.
uint8_t over(uint8_t src, uint8_t dst, uint8_t srcAlpha) {
  return static_cast<uint8_t>(src + std::lround(dst * (255 - srcAlpha) / 255.0));
}

// A CPU model of the frame: windows as (frame rect, clip, per-pixel RGBA function, opaque).
struct ModelLayer {
  RECT rect, clip;
  std::vector<Fill> fills;
  bool opaque;
};

std::vector<uint8_t> model(int width, int height, const std::vector<ModelLayer>& layers) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4, 0);  // BGRA
  for (const ModelLayer& layer : layers) {
    for (int y = layer.clip.top; y < layer.clip.bottom; ++y)
      for (int x = layer.clip.left; x < layer.clip.right; ++x) {
        int sx = x - layer.rect.left, sy = y - layer.rect.top;
        std::array<uint8_t, 4> rgba{0, 0, 0, 0};
        for (const Fill& f : layer.fills)
          if (sx >= f.x && sx < f.x + f.w && sy >= f.y && sy < f.y + f.h) rgba = f.rgba;
        if (layer.opaque) rgba[3] = 255;
        uint8_t* d = &out[(static_cast<size_t>(y) * width + x) * 4];
        uint8_t a = rgba[3];
        d[0] = over(rgba[2], d[0], a);
        d[1] = over(rgba[1], d[1], a);
        d[2] = over(rgba[0], d[2], a);
        d[3] = over(rgba[3], d[3], a);
      }
  }
  return out;
}

class WindowCompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!GlesDevice::instance()) GTEST_SKIP() << "no EGL device";
    VirtualDesktop::reset();
    WNDCLASS cls;
    cls.lpfnWndProc = DefWindowProc;
    cls.lpszClassName = "Plain";
    ASSERT_NE(RegisterClass(&cls), 0u);
    platform::setFrameSink(std::make_shared<CaptureSink>(frame_));
  }
  void TearDown() override {
    platform::setFrameSink(nullptr);
    surfaces_.clear();
    VirtualDesktop::reset();
  }

  HWND window(HWND parent, int x, int y, int w, int h) {
    return CreateWindowEx(0, "Plain", "", (parent ? WS_CHILD : WS_POPUP) | WS_VISIBLE, x, y, w, h, parent,
                          nullptr);
  }
  WindowSurface& surface(HWND window, SurfaceAlpha alpha = SurfaceAlpha::kPremultiplied) {
    RECT r;
    GetWindowRect(window, &r);
    auto s = WindowSurface::create(window, r.right - r.left, r.bottom - r.top, alpha);
    EXPECT_TRUE(s);
    surfaces_.push_back(s);
    return *s;
  }

  Frame frame_;
  std::vector<std::shared_ptr<WindowSurface>> surfaces_;
};

TEST_F(WindowCompositorTest, TwoViewsWithAlphaComposeInZOrderPixelExact) {
  HWND top = window(nullptr, 100, 50, 12, 10);
  HWND lower = window(top, 1, 1, 8, 6);
  HWND upper = window(top, 6, 3, 7, 6);  // created later: in front
  WindowSurface& back = surface(top, SurfaceAlpha::kIgnore);
  WindowSurface& a = surface(lower);
  WindowSurface& b = surface(upper);
  const std::vector<Fill> backFills{{0, 0, 12, 10, {10, 20, 30, 255}}};
  const std::vector<Fill> aFills{{0, 0, 8, 6, {200, 0, 0, 200}}, {2, 2, 3, 2, {0, 100, 0, 100}}};
  // Premultiplied half-transparent blue and a fully transparent hole.
  const std::vector<Fill> bFills{{0, 0, 7, 6, {0, 0, 128, 128}}, {1, 1, 2, 2, {0, 0, 0, 0}}};
  draw(back, backFills);
  ASSERT_EQ(back.present(), S_OK);
  draw(a, aFills);
  ASSERT_EQ(a.present(), S_OK);
  draw(b, bFills);
  ASSERT_EQ(b.present(), S_OK);

  ASSERT_EQ(frame_.window, top);
  ASSERT_EQ(frame_.width, 12);
  ASSERT_EQ(frame_.height, 10);
  // The upper window reaches past the top-level's right edge: clipped there.
  std::vector<uint8_t> expected = model(12, 10,
                                        {{{0, 0, 12, 10}, {0, 0, 12, 10}, backFills, true},
                                         {{1, 1, 9, 7}, {1, 1, 9, 7}, aFills, false},
                                         {{6, 3, 13, 9}, {6, 3, 12, 9}, bFills, false}});
  EXPECT_EQ(frame_.bgra, expected);

  // Raising the lower window puts it in front; the frame follows at the next present.
  SetWindowPos(lower, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  draw(a, aFills);
  ASSERT_EQ(a.present(), S_OK);
  expected = model(12, 10,
                   {{{0, 0, 12, 10}, {0, 0, 12, 10}, backFills, true},
                    {{6, 3, 13, 9}, {6, 3, 12, 9}, bFills, false},
                    {{1, 1, 9, 7}, {1, 1, 9, 7}, aFills, false}});
  EXPECT_EQ(frame_.bgra, expected);
}

TEST_F(WindowCompositorTest, ChildrenAreClippedToAncestorsAndHiddenOnesLeftOut) {
  HWND top = window(nullptr, 0, 0, 10, 8);
  HWND panel = window(top, 2, 2, 4, 4);
  HWND inner = window(panel, 2, 2, 5, 5);  // spills out of the panel on two sides
  HWND hidden = window(top, 0, 0, 10, 8);
  ShowWindow(hidden, SW_HIDE);
  const std::vector<Fill> red{{0, 0, 5, 5, {255, 0, 0, 255}}};
  WindowSurface& s = surface(inner);
  WindowSurface& h = surface(hidden);
  draw(h, {{0, 0, 10, 8, {0, 255, 0, 255}}});
  ASSERT_EQ(h.present(), S_OK);
  draw(s, red);
  ASSERT_EQ(s.present(), S_OK);
  // No surface for the top-level and the panel: transparent, the inner window only inside the
  // panel (frame 4..6 on both axes).
  std::vector<uint8_t> expected = model(10, 8, {{{4, 4, 9, 9}, {4, 4, 6, 6}, red, false}});
  EXPECT_EQ(frame_.bgra, expected);
}

TEST_F(WindowCompositorTest, SurfaceRulesAndNoFrameForHiddenTopLevels) {
  HWND top = window(nullptr, 0, 0, 4, 4);
  EXPECT_FALSE(WindowSurface::create(top, 0, 4, SurfaceAlpha::kPremultiplied));
  EXPECT_FALSE(WindowSurface::create(nullptr, 4, 4, SurfaceAlpha::kPremultiplied));
  WindowSurface& s = surface(top);
  // One live surface per window.
  EXPECT_FALSE(WindowSurface::create(top, 4, 4, SurfaceAlpha::kPremultiplied));
  EXPECT_EQ(WindowSurface::of(top).get(), &s);
  EXPECT_EQ(s.presentedTexture(), 0u);
  EXPECT_EQ(s.resize(-1, 3), E_INVALIDARG);
  ASSERT_EQ(s.resize(3, 2), S_OK);
  EXPECT_EQ(s.width(), 3);
  draw(s, {{0, 0, 3, 2, {1, 2, 3, 4}}});
  ASSERT_EQ(s.present(), S_OK);
  EXPECT_EQ(frame_.count, 1);
  // A surface smaller than its window covers only its own size.
  EXPECT_EQ(frame_.at(2, 1), (Bgra{3, 2, 1, 4}));
  EXPECT_EQ(frame_.at(3, 1), (Bgra{0, 0, 0, 0}));
  EXPECT_EQ(frame_.at(0, 2), (Bgra{0, 0, 0, 0}));
  ShowWindow(top, SW_HIDE);
  EXPECT_FALSE(WindowCompositor::compose(top));
  ASSERT_EQ(s.present(), S_OK);
  EXPECT_EQ(frame_.count, 1);
  EXPECT_FALSE(WindowCompositor::compose(nullptr));
}

}  // namespace
