// Composed frames per second at 1920 x 1080: the off-screen compositor's whole frame (theme band,
// the renderer's canvas clipped to its rounded rectangle, the web layer, the window layer's
// composition and the readback into the frame sink) against a raw GLES loop that draws the same
// three quads into a framebuffer and reads it back. Both run in one process on the same device;
// the raw loop's run reports the ratio.

#include <EGL/egl.h>
#include <GLES3/gl3.h>
// (after gl3.h)
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

#include "frontend/desktop/src/editor_wrapper/shared_texture_registry.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_system.h"
#include "tovra_osr_renderer_d3d11.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
double gComposedSecondsPerFrame = 0;

LRESULT benchProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

GLuint makeTexture(int width, int height, uint8_t value) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, value);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

void BM_ComposedFrame(benchmark::State& state) {
  platform::GlesDevice* device = platform::GlesDevice::instance();
  if (!device) {
    state.SkipWithError("no GLES device");
    return;
  }
  platform::VirtualDesktop::reset();
  WNDCLASS wc{};
  wc.lpfnWndProc = benchProc;
  wc.lpszClassName = "BenchView";
  RegisterClass(&wc);
  HWND window =
      CreateWindowEx(0, "BenchView", "", WS_POPUP | WS_VISIBLE, 0, 0, kWidth, kHeight, nullptr, nullptr);
  // The renderer's canvas, shared through the registry.
  std::shared_ptr<tovra::SharedTextureRecord> record;
  GLuint canvasTexture = 0;
  {
    platform::GlesDevice::Scope scope(*device);
    canvasTexture = makeTexture(kWidth, kHeight, 0x80);
    const EGLAttrib attributes[] = {EGL_GL_TEXTURE_LEVEL, 0, EGL_NONE};
    EGLImage image =
        eglCreateImage(eglGetCurrentDisplay(), eglGetCurrentContext(), EGL_GL_TEXTURE_2D,
                       reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(canvasTexture)), attributes);
    record = tovra::SharedTextureRegistry::instance().add(eglGetCurrentDisplay(), image, kWidth, kHeight);
  }
  tovra::TovraOsrRendererD3D11 renderer(window, kWidth, kHeight, true);
  if (!renderer.initialize()) {
    state.SkipWithError("compositor did not initialize");
    return;
  }
  renderer.setBackgroundFillFraction(tovra::TovraOsrRendererD3D11::kTitleBarFillFraction);
  renderer.setCanvasRect(0, 40, kWidth, kHeight - 40);
  renderer.onCanvasFrame(record->handle(), static_cast<uint32_t>(getpid()));
  std::vector<uint8_t> web(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  for (size_t i = 0; i < static_cast<size_t>(kWidth) * 100 * 4; ++i) web[i] = 0xC0;  // a painted strip
  CefRenderHandler::RectList dirty{CefRect(0, 0, kWidth, kHeight)};
  renderer.onPaint(PET_VIEW, dirty, web.data(), kWidth, kHeight);
  renderer.render();  // opens the canvas texture
  if (renderer.currentHandle() != record->handle()) {
    state.SkipWithError("canvas texture not opened");
    return;
  }
  const uint64_t before = renderer.presentCount();
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) renderer.render();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t frames = renderer.presentCount() - before;
  gComposedSecondsPerFrame = frames ? seconds / static_cast<double>(frames) : 0;
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  renderer.uninitialize();
  tovra::SharedTextureRegistry::instance().remove(record->handle());
  record.reset();
  platform::GlesDevice::Scope scope(*device);
  glDeleteTextures(1, &canvasTexture);
}
BENCHMARK(BM_ComposedFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr const char* kVertex = R"(#version 300 es
layout(location = 0) in vec2 pos;
out vec2 vTex;
void main() { gl_Position = vec4(pos, 0.0, 1.0); vTex = pos * 0.5 + 0.5; }
)";
constexpr const char* kFragment = R"(#version 300 es
precision highp float;
uniform sampler2D tex0;
uniform vec4 tint;
uniform bool textured;
in vec2 vTex;
out vec4 outColor;
void main() { outColor = textured ? texture(tex0, vTex) : tint; }
)";

GLuint program() {
  auto shader = [](GLenum type, const char* source) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    return s;
  };
  GLuint p = glCreateProgram();
  glAttachShader(p, shader(GL_VERTEX_SHADER, kVertex));
  glAttachShader(p, shader(GL_FRAGMENT_SHADER, kFragment));
  glLinkProgram(p);
  return p;
}

void BM_RawGlesQuads(benchmark::State& state) {
  platform::GlesDevice* device = platform::GlesDevice::instance();
  if (!device) {
    state.SkipWithError("no GLES device");
    return;
  }
  platform::GlesDevice::Scope scope(*device);
  GLuint target = 0, framebuffer = 0, buffer = 0, vertexArray = 0;
  glGenTextures(1, &target);
  glBindTexture(GL_TEXTURE_2D, target);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kWidth, kHeight);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  GLuint canvas = makeTexture(kWidth, kHeight, 0x80), web = makeTexture(kWidth, kHeight, 0x40);
  const float band = 1.0f - 2.0f * tovra::TovraOsrRendererD3D11::kTitleBarFillFraction;
  const float quads[] = {-1, 1, 1, 1, -1, band, -1, band, 1, 1, 1, band,  // band
                         -1, 1, 1, 1, -1, -1,   -1, -1,   1, 1, 1, -1};   // full target
  glGenVertexArrays(1, &vertexArray);
  glBindVertexArray(vertexArray);
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glBufferData(GL_ARRAY_BUFFER, sizeof quads, quads, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
  GLuint p = program();
  glUseProgram(p);
  glUniform1i(glGetUniformLocation(p, "tex0"), 0);
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_BLEND);
  glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUniform1i(glGetUniformLocation(p, "textured"), 0);
    glUniform4f(glGetUniformLocation(p, "tint"), 0.92f, 0.92f, 0.92f, 0.92f);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glUniform1i(glGetUniformLocation(p, "textured"), 1);
    glBindTexture(GL_TEXTURE_2D, canvas);
    glDrawArrays(GL_TRIANGLES, 6, 6);
    glBindTexture(GL_TEXTURE_2D, web);
    glDrawArrays(GL_TRIANGLES, 6, 6);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    benchmark::DoNotOptimize(pixels.data());
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  // How many times longer a composed frame takes than the raw loop's frame.
  if (gComposedSecondsPerFrame > 0 && state.iterations() > 0)
    state.counters["composed_over_raw"] =
        gComposedSecondsPerFrame / (seconds / static_cast<double>(state.iterations()));
  glDeleteTextures(1, &canvas);
  glDeleteTextures(1, &web);
  glDeleteTextures(1, &target);
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteBuffers(1, &buffer);
  glDeleteVertexArrays(1, &vertexArray);
  glDeleteProgram(p);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
BENCHMARK(BM_RawGlesQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
