// Frames per second of the editor canvas at 1920x1080: one engine frame drawn into the shared
// texture and read back through the registry as the browser side does, against a raw EGL context
// that clears a 1920x1080 framebuffer and reads it with glReadPixels. Each iteration times one
// frame of each, so both run in the same conditions; "ratio" is the canvas's frame time over the
// raw loop's.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "frontend/desktop/src/editor_wrapper/editor_wrapper.h"
#include "frontend/desktop/src/editor_wrapper/shared_texture_reader.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A context of its own with a 1920x1080 texture framebuffer.
class RawClearLoop {
 public:
  RawClearLoop() {
    display_ = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    eglInitialize(display_, nullptr, nullptr);
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint config[] = {EGL_SURFACE_TYPE,
                             EGL_PBUFFER_BIT,
                             EGL_RENDERABLE_TYPE,
                             EGL_OPENGL_ES2_BIT,
                             EGL_RED_SIZE,
                             8,
                             EGL_GREEN_SIZE,
                             8,
                             EGL_BLUE_SIZE,
                             8,
                             EGL_ALPHA_SIZE,
                             8,
                             EGL_NONE};
    EGLint count = 0;
    eglChooseConfig(display_, config, &config_, 1, &count);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
    context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, contextAttributes);
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config_, surfaceAttributes);
    eglMakeCurrent(display_, surface_, surface_, context_);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    pixels_.resize(static_cast<size_t>(kWidth) * kHeight * 4);
  }
  ~RawClearLoop() {
    eglMakeCurrent(display_, surface_, surface_, context_);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteTextures(1, &texture_);
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display_, surface_);
    eglDestroyContext(display_, context_);
  }
  void frame() {
    eglMakeCurrent(display_, surface_, surface_, context_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glClearColor(0.96f, 0.96f, 0.96f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels_.data());
    benchmark::DoNotOptimize(pixels_.data());
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLContext context_ = EGL_NO_CONTEXT;
  EGLSurface surface_ = EGL_NO_SURFACE;
  GLuint texture_ = 0;
  GLuint framebuffer_ = 0;
  std::vector<uint8_t> pixels_;
};

void BM_CanvasFrame_RenderAndReadBackVsRawClear(benchmark::State& state) {
  tovra::EditorWrapper wrapper(kWidth, kHeight);
  if (!wrapper.isReady()) {
    state.SkipWithError("no GPU device or shared surface");
    return;
  }
  RawClearLoop raw;
  tovra::SharedTextureReader reader;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  double canvasNs = 0, rawNs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    wrapper.render();
    if (!reader.read(wrapper.sharedTexture()->sharedHandle(), &pixels, &width, &height)) {
      state.SkipWithError("read-back failed");
      return;
    }
    const auto t1 = std::chrono::steady_clock::now();
    raw.frame();
    const auto t2 = std::chrono::steady_clock::now();
    canvasNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    rawNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["canvas_fps"] = canvasNs > 0 ? frames * 1e9 / canvasNs : 0;
  state.counters["raw_fps"] = rawNs > 0 ? frames * 1e9 / rawNs : 0;
  state.counters["ratio"] = rawNs > 0 ? canvasNs / rawNs : 0;
}
BENCHMARK(BM_CanvasFrame_RenderAndReadBackVsRawClear)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
