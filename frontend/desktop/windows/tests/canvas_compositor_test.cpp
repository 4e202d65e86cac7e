// The off-screen canvas compositor and the windowed canvas presenter over a renderer's shared
// canvas texture: band colour, alpha and height, the rounded canvas clip against cairo's rendering of the
// same rectangle, the PNG of a composed frame, the keyed mutex of a busy renderer, and the registry check
// that keeps one tab's frame notice from opening another renderer's texture.

#include <EGL/egl.h>
#include <GLES3/gl3.h>
// (after gl3.h)
#include <GLES2/gl2ext.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/desktop/src/editor_wrapper/shared_texture_registry.h"
#include "platform/win/src/frame_sink.h"
#include "platform/win/src/gles_device.h"
#include "shared_texture_proxy_angle.h"
#include "tovra_osr_renderer_d3d11.h"
#include "windowed_canvas_presenter_d3d11.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

using namespace std::chrono_literals;

LRESULT viewProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

// What a renderer does: a BGRA texture of one premultiplied colour, exported as an EGLImage under
// a registry handle. The texture lives in the shared device's context.
struct RendererCanvas {
  std::shared_ptr<SharedTextureRecord> record;
  GLuint texture = 0;

  RendererCanvas(int width, int height, const uint8_t bgra[4]) {
    platform::GlesDevice::Scope scope(*platform::GlesDevice::instance());
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) std::copy(bgra, bgra + 4, pixels.begin() + i);
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    const EGLAttrib attributes[] = {EGL_GL_TEXTURE_LEVEL, 0, EGL_NONE};
    EGLImage image =
        eglCreateImage(eglGetCurrentDisplay(), eglGetCurrentContext(), EGL_GL_TEXTURE_2D,
                       reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(texture)), attributes);
    glFinish();
    record = SharedTextureRegistry::instance().add(eglGetCurrentDisplay(), image, width, height);
  }
  ~RendererCanvas() {
    SharedTextureRegistry::instance().remove(record->handle());
    record.reset();
    platform::GlesDevice::Scope scope(*platform::GlesDevice::instance());
    glDeleteTextures(1, &texture);
  }
  uint64_t handle() const { return record->handle(); }
};

class CanvasCompositorTest : public testing::WindowsTest {
 protected:
  static constexpr int kWidth = 320;
  static constexpr int kHeight = 240;

  void SetUp() override {
    WindowsTest::SetUp();
    if (!platform::GlesDevice::instance()) GTEST_SKIP() << "no GLES device";
    window_ = testing::resetDesktopWithWindow("CanvasView", viewProc, WS_POPUP | WS_VISIBLE,
                                              {0, 0, kWidth, kHeight});
    platform::recordedFrames().clear();
  }

  // Waits until the compositor presented more than `count` frames; the last frame of the window.
  platform::BgraFrame frameAfter(const TovraOsrRendererD3D11& renderer, uint64_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (renderer.presentCount() <= count && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(2ms);
    std::this_thread::sleep_for(40ms);  // the frame requested with the last change
    auto frame = platform::recordedFrames().lastFrame(window_);
    return frame ? *frame : platform::BgraFrame{};
  }

  static const uint8_t* pixel(const platform::BgraFrame& frame, int x, int y) {
    return frame.pixels.data() + static_cast<size_t>(y) * frame.stride + static_cast<size_t>(x) * 4;
  }

  HWND window_ = nullptr;
};

TEST_F(CanvasCompositorTest, BandHasTheThemeColourAlphaAndFraction) {
  struct Case {
    int colorMode;
    float fraction;
    uint8_t grey;  // premultiplied: grey x alpha
    uint8_t alpha;
  };
  // Build 22621 (the window layer's default): translucent band.
  const Case cases[] = {{0, TovraOsrRendererD3D11::kTitleBarFillFraction, 235, 235},
                        {1, TovraOsrRendererD3D11::kTitleBarFillFraction, 43, 250},
                        {0, 1.5f, 235, 235},
                        {0, -1.0f, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fraction);
    TovraOsrRendererD3D11 renderer(window_, kWidth, kHeight, true);
    renderer.setColorMode(c.colorMode);
    renderer.setBackgroundFillFraction(c.fraction);
    ASSERT_TRUE(renderer.start());
    platform::BgraFrame frame = frameAfter(renderer, 0);
    ASSERT_EQ(frame.width, kWidth);
    const float fraction = std::clamp(c.fraction, 0.0f, 1.0f);
    const int bandRows = static_cast<int>(std::lround(fraction * kHeight));
    for (int y : {0, bandRows - 1, bandRows, kHeight - 1}) {
      if (y < 0 || y >= kHeight) continue;
      const uint8_t* p = pixel(frame, kWidth / 2, y);
      const bool inBand = y < bandRows;
      EXPECT_NEAR(p[1], inBand ? c.grey : 0, 1) << "row " << y;
      EXPECT_NEAR(p[3], inBand ? c.alpha : 0, 1) << "row " << y;
    }
    renderer.stop();
  }
}

// cairo (loaded at run time) fills the same rounded rectangle; its coverage is the expected alpha.
std::vector<uint8_t> cairoRoundedRectAlpha(int width, int height, double x, double y, double w, double h,
                                           double r) {
  void* lib = dlopen("libcairo.so.2", RTLD_NOW);
  if (!lib) return {};
  auto sym = [&](const char* name) { return dlsym(lib, name); };
  auto create = reinterpret_cast<void* (*)(int, int, int)>(sym("cairo_image_surface_create"));
  auto context = reinterpret_cast<void* (*)(void*)>(sym("cairo_create"));
  auto arc = reinterpret_cast<void (*)(void*, double, double, double, double, double)>(sym("cairo_arc"));
  auto close = reinterpret_cast<void (*)(void*)>(sym("cairo_close_path"));
  auto rgba = reinterpret_cast<void (*)(void*, double, double, double, double)>(sym("cairo_set_source_rgba"));
  auto fill = reinterpret_cast<void (*)(void*)>(sym("cairo_fill"));
  auto flush = reinterpret_cast<void (*)(void*)>(sym("cairo_surface_flush"));
  auto data = reinterpret_cast<unsigned char* (*)(void*)>(sym("cairo_image_surface_get_data"));
  auto stride = reinterpret_cast<int (*)(void*)>(sym("cairo_image_surface_get_stride"));
  auto destroy = reinterpret_cast<void (*)(void*)>(sym("cairo_destroy"));
  auto destroySurface = reinterpret_cast<void (*)(void*)>(sym("cairo_surface_destroy"));
  void* surface = create(0 /* CAIRO_FORMAT_ARGB32 */, width, height);
  void* cr = context(surface);
  const double pi = 3.14159265358979323846;
  arc(cr, x + w - r, y + r, r, -pi / 2, 0);
  arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
  arc(cr, x + r, y + h - r, r, pi / 2, pi);
  arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
  close(cr);
  rgba(cr, 1, 1, 1, 1);
  fill(cr);
  flush(surface);
  std::vector<uint8_t> alpha(static_cast<size_t>(width) * height);
  const unsigned char* bytes = data(surface);
  for (int row = 0; row < height; ++row)
    for (int col = 0; col < width; ++col)
      alpha[row * width + col] = bytes[row * stride(surface) + col * 4 + 3];
  destroy(cr);
  destroySurface(surface);
  return alpha;
}

TEST_F(CanvasCompositorTest, CanvasIsClippedLikeCairosRoundedRectangle) {
  const uint8_t red[4] = {0, 0, 255, 255};
  RendererCanvas canvas(kWidth + 64, kHeight + 32, red);  // larger than the view, as after a shrink
  struct Case {
    int x, y, w, h;
    float scale;
  };
  const Case cases[] = {{20, 30, 200, 120, 1.0f}, {10, 8, 60, 40, 2.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    TovraOsrRendererD3D11 renderer(window_, kWidth, kHeight, true);
    renderer.setBackgroundFillFraction(0.0f);
    renderer.setDeviceScaleFactor(c.scale);
    ASSERT_TRUE(renderer.start());
    renderer.setCanvasRect(c.x, c.y, c.w, c.h);
    renderer.onCanvasFrame(canvas.handle(), static_cast<uint32_t>(getpid()));
    platform::BgraFrame frame = frameAfter(renderer, 0);
    ASSERT_EQ(frame.width, kWidth);
    EXPECT_EQ(renderer.currentHandle(), canvas.handle());
    const double s = c.scale;
    std::vector<uint8_t> expected =
        cairoRoundedRectAlpha(kWidth, kHeight, c.x * s, c.y * s, c.w * s, c.h * s, 12.0 * s);
    ASSERT_FALSE(expected.empty()) << "libcairo.so.2 not loadable";
    int edgeMismatches = 0, worst = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = pixel(frame, x, y);
        const int want = expected[y * kWidth + x];
        const int diff = std::abs(int(p[3]) - want);
        worst = std::max(worst, diff);
        if (want == 0 || want == 255) {
          ASSERT_LE(diff, 40) << x << "," << y;  // inside or outside: no stray pixels
        } else if (diff > 40) {
          ++edgeMismatches;
        }
        EXPECT_EQ(p[2], p[3]) << x << "," << y;  // premultiplied red
        if (HasFailure()) return;
      }
    EXPECT_LE(edgeMismatches, 4) << "worst " << worst;
    renderer.stop();
  }
}

// PNG of a BGRA frame (premultiplied, opaque-or-transparent here) with zlib; pngcheck validates it.
std::string writePng(const platform::BgraFrame& frame, const std::string& path) {
  auto crcChunk = [](std::string& out, const char* type, const std::string& body) {
    const uint32_t length = static_cast<uint32_t>(body.size());
    const char be[4] = {char(length >> 24), char(length >> 16), char(length >> 8), char(length)};
    out.append(be, 4);
    std::string typed = std::string(type, 4) + body;
    out += typed;
    const uint32_t crc =
        crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    const char c[4] = {char(crc >> 24), char(crc >> 16), char(crc >> 8), char(crc)};
    out.append(c, 4);
  };
  std::string raw;
  for (int y = 0; y < frame.height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* p = frame.pixels.data() + y * frame.stride + x * 4;
      raw.push_back(char(p[2]));
      raw.push_back(char(p[1]));
      raw.push_back(char(p[0]));
      raw.push_back(char(p[3]));
    }
  }
  uLongf size = compressBound(raw.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
           raw.size());
  packed.resize(size);
  std::string header(13, '\0');
  const uint32_t w = frame.width, h = frame.height;
  for (int i = 0; i < 4; ++i) header[i] = char(w >> (24 - 8 * i)), header[4 + i] = char(h >> (24 - 8 * i));
  header[8] = 8;
  header[9] = 6;
  std::string png = "\x89PNG\r\n\x1a\n";
  crcChunk(png, "IHDR", header);
  crcChunk(png, "IDAT", packed);
  crcChunk(png, "IEND", "");
  std::ofstream(path, std::ios::binary) << png;
  return path;
}

TEST_F(CanvasCompositorTest, ComposedFramePassesPngcheck) {
  const uint8_t blue[4] = {200, 0, 0, 255};
  RendererCanvas canvas(kWidth, kHeight, blue);
  TovraOsrRendererD3D11 renderer(window_, kWidth, kHeight, false);
  renderer.setBackgroundFillFraction(TovraOsrRendererD3D11::kTitleBarFillFraction);
  ASSERT_TRUE(renderer.start());
  renderer.setCanvasRect(0, 40, kWidth, kHeight - 40);
  renderer.onCanvasFrame(canvas.handle(), static_cast<uint32_t>(getpid()));
  platform::BgraFrame frame = frameAfter(renderer, 0);
  renderer.stop();
  ASSERT_EQ(frame.height, kHeight);
  EXPECT_EQ(pixel(frame, kWidth / 2, kHeight / 2)[0], 200);  // the canvas under no web layer
  const std::string path = writePng(frame, scratch("frame-00001.png"));
  EXPECT_EQ(std::system(("pngcheck -q " + path + " >/dev/null").c_str()), 0);
}

TEST_F(CanvasCompositorTest, BusyRendererCostsFramesNotAStall) {
  const uint8_t green[4] = {0, 255, 0, 255};
  RendererCanvas canvas(kWidth, kHeight, green);
  TovraOsrRendererD3D11 renderer(window_, kWidth, kHeight, true);
  renderer.setBackgroundFillFraction(0.0f);
  ASSERT_TRUE(renderer.start());
  renderer.setCanvasRect(0, 0, kWidth, kHeight);
  frameAfter(renderer, 0);
  ASSERT_TRUE(canvas.record->acquire(0ms));  // the renderer is drawing
  const uint64_t before = renderer.presentCount();
  renderer.onCanvasFrame(canvas.handle(), static_cast<uint32_t>(getpid()));
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(renderer.presentCount(), before);
  canvas.record->release(EGL_NO_SYNC);
  platform::BgraFrame frame = frameAfter(renderer, before);
  EXPECT_GT(renderer.presentCount(), before);
  EXPECT_EQ(pixel(frame, 5, 5)[1], 255);
  renderer.stop();
}

TEST_F(CanvasCompositorTest, NoticesOpenOnlyTheirRenderersListedTexture) {
  const uint8_t white[4] = {255, 255, 255, 255};
  RendererCanvas mine(64, 64, white), other(64, 64, white);
  mine.record->setOwnerBrowserId(7);
  other.record->setOwnerBrowserId(9);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  struct Case {
    uint64_t handle;
    uint32_t pid;
    int browser;
    bool listed;
  };
  const Case cases[] = {{mine.handle(), pid, 7, true},          {other.handle(), pid, 7, false},
                        {mine.handle(), pid + 1, 7, false},     {mine.handle(), pid, 0, false},
                        {other.handle() + 1000, pid, 9, false}, {0, pid, 7, false}};
  for (const Case& c : cases)
    EXPECT_EQ(sharedCanvasListedFor(c.handle, c.pid, c.browser), c.listed)
        << c.handle << " " << c.pid << " " << c.browser;

  // The compositor itself refuses a handle whose owner is another process, and keeps retrying
  // at most three times.
  TovraOsrRendererD3D11 renderer(window_, kWidth, kHeight, true);
  ASSERT_TRUE(renderer.start());
  renderer.setCanvasRect(0, 0, 64, 64);
  renderer.onCanvasFrame(mine.handle(), pid + 1);
  std::this_thread::sleep_for(200ms);
  renderer.stop();
  EXPECT_EQ(renderer.currentHandle(), 0u);
  EXPECT_EQ(logLines("TovraOsrRendererD3D11: OpenSharedResource1 failed").size(), 4u);
}

// Waits until `done` holds (5 s at most), then lets the frame it asked for land.
template <typename Done>
void waitFor(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  std::this_thread::sleep_for(40ms);
}

TEST_F(CanvasCompositorTest, WindowedTitleBarShowsOnlyItsFractionInTheThemeColour) {
  struct Case {
    int colorMode;
    uint8_t grey, alpha;
  };
  for (const Case& c : {Case{0, 235, 235}, Case{1, 43, 250}}) {
    WindowedCanvasPresenterD3D11 presenter(window_, kWidth, kHeight);
    presenter.setBackgroundFillFraction(TovraOsrRendererD3D11::kTitleBarFillFraction);
    presenter.setColorMode(c.colorMode);
    ASSERT_TRUE(presenter.initialize());
    waitFor([&] { return presenter.framesDrawn() > 0 && platform::recordedFrames().lastFrame(window_); });
    auto frame = platform::recordedFrames().lastFrame(window_);
    ASSERT_TRUE(frame);
    const int rows = static_cast<int>(std::lround(TovraOsrRendererD3D11::kTitleBarFillFraction * kHeight));
    EXPECT_NEAR(pixel(*frame, 3, rows - 1)[0], c.grey, 1);
    EXPECT_NEAR(pixel(*frame, 3, rows - 1)[3], c.alpha, 1);
    EXPECT_EQ(pixel(*frame, 3, rows)[3], 0);
    EXPECT_EQ(pixel(*frame, kWidth - 1, kHeight - 1)[3], 0);
    presenter.shutdown();
  }
}

TEST_F(CanvasCompositorTest, WindowedNoticesReopenOnlyForANewTextureOrGeneration) {
  const uint8_t red[4] = {0, 0, 255, 255};
  RendererCanvas canvas(kWidth, kHeight, red);
  const uint32_t pid = static_cast<uint32_t>(getpid());
  WindowedCanvasPresenterD3D11 presenter(window_, kWidth, kHeight);
  ASSERT_TRUE(presenter.initialize());
  // Opened before the page reports its rectangle: drawn whole, unclipped.
  presenter.onCanvasFrame({canvas.handle(), pid, 5});
  waitFor([&] { return presenter.opens() == 1 && platform::recordedFrames().lastFrame(window_); });
  auto frame = platform::recordedFrames().lastFrame(window_);
  ASSERT_TRUE(frame);
  EXPECT_EQ(pixel(*frame, 0, 0)[2], 255);
  struct Step {
    CanvasFrameInfo notice;
    uint64_t opensAfter;
  };
  const Step steps[] = {
      {{canvas.handle(), pid, 5}, 1},      // the same texture and generation: nothing reopened
      {{canvas.handle(), pid, 4}, 1},      // stale generation of the same renderer: ignored
      {{canvas.handle(), pid, 6}, 2},      // a new generation reopens
      {{canvas.handle(), pid + 1, 0}, 2},  // another renderer restarts the count, but is not the owner
  };
  for (const Step& step : steps) {
    const uint64_t drawn = presenter.framesDrawn();
    presenter.onCanvasFrame(step.notice);
    presenter.setColorMode(0);  // always asks for a frame, also when the notice is ignored
    waitFor([&] { return presenter.framesDrawn() > drawn; });
    EXPECT_EQ(presenter.opens(), step.opensAfter) << step.notice.generation;
  }
  presenter.shutdown();
}

TEST_F(CanvasCompositorTest, WindowedResizesWithin50msMerge) {
  const uint8_t grey[4] = {90, 90, 90, 255};
  RendererCanvas canvas(kWidth, kHeight, grey);
  WindowedCanvasPresenterD3D11 presenter(window_, kWidth, kHeight);
  ASSERT_TRUE(presenter.initialize());
  presenter.onCanvasFrame({canvas.handle(), static_cast<uint32_t>(getpid()), 1});
  waitFor([&] { return presenter.opens() == 1; });
  // The renderer holds its texture: the present thread waits in its frame while the view is
  // dragged through three sizes.
  ASSERT_TRUE(canvas.record->acquire(0ms));
  presenter.setColorMode(1);
  std::this_thread::sleep_for(40ms);
  presenter.resize(200, 100);
  presenter.resize(220, 110);
  presenter.resize(kWidth - 20, kHeight - 40);
  canvas.record->release(EGL_NO_SYNC);
  waitFor([&] { return presenter.resizes() > 0; });
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(presenter.resizes(), 1u);
  auto frame = platform::recordedFrames().lastFrame(window_);
  ASSERT_TRUE(frame);
  // The surface covers the last size; the rest of the window is empty.
  EXPECT_GT(pixel(*frame, kWidth - 21, kHeight - 41)[3], 0);
  EXPECT_EQ(pixel(*frame, kWidth - 19, kHeight - 39)[3], 0);
  presenter.shutdown();
}

}  // namespace
}  // namespace tovra
