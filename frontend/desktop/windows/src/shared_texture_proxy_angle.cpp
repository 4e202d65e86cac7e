#include "shared_texture_proxy_angle.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <vector>

#include "canvas_content_sampler.h"
#include "cef_view/osr/win/osr_renderer_d3d11.h"
#include "frontend/desktop/src/editor_wrapper/shared_texture_registry.h"
#include "perf/perf_trace.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/system_functions.h"

namespace tovra {
namespace {

constexpr auto kReadDoneTimeout = std::chrono::milliseconds(5000);

PFNGLEGLIMAGETARGETTEXTURE2DOESPROC imageTargetTexture() {
  static const auto function = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      eglGetProcAddress("glEGLImageTargetTexture2DOES"));
  return function;
}

// gl_FragCoord counts rows from the bottom; the clip's constants count them from the top.
constexpr const char* kRoundedPixelShader = R"(#version 300 es
precision highp float;
uniform sampler2D canvasTex;
uniform vec2 center;
uniform vec2 halfSize;
uniform float radius;
uniform float aaWidth;
uniform float targetHeight;
uniform bool alphaOnly;
in vec2 vTex;
out vec4 outColor;
float sdRoundedBox(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + r;
  return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}
void main() {
  vec2 p = vec2(gl_FragCoord.x, targetHeight - gl_FragCoord.y) - center;
  float d = sdRoundedBox(p, halfSize, radius);
  float coverage = clamp(0.5 - d / max(aaWidth, 0.0001), 0.0, 1.0);
  if (coverage <= 0.0) discard;
  vec4 color = texture(canvasTex, vTex);
  outColor = alphaOnly ? vec4(color.rgb, color.a * coverage) : color * coverage;
}
)";

constexpr const char* kBandVertexShader = R"(#version 300 es
layout(location = 0) in vec3 pos;
layout(location = 1) in vec4 color;
out vec4 vColor;
void main() {
  gl_Position = vec4(pos, 1.0);
  vColor = color;
}
)";

constexpr const char* kBandPixelShader = R"(#version 300 es
precision highp float;
in vec4 vColor;
out vec4 outColor;
void main() {
  outColor = vColor;
}
)";

GLuint link(const char* vertexSource, const char* pixelSource, const char* what, std::string* error) {
  std::string text;
  GLuint vertex = cefview::OsrRendererD3D11::compileShader(GL_VERTEX_SHADER, vertexSource, text);
  GLuint pixel = vertex ? cefview::OsrRendererD3D11::compileShader(GL_FRAGMENT_SHADER, pixelSource, text) : 0;
  GLuint program = 0;
  if (vertex && pixel) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
      glDeleteProgram(program);
      program = 0;
      text = "link failed";
    }
  }
  if (vertex) glDeleteShader(vertex);
  if (pixel) glDeleteShader(pixel);
  if (!program && error) *error = std::string(what) + ": " + text;
  return program;
}

void bindCanvasLayout(GLuint buffer) {
  constexpr GLsizei kStride = 5 * sizeof(float);
  glBindBuffer(GL_ARRAY_BUFFER, buffer);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(0));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
}

}  // namespace

std::string hexCode(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

void recordPresentEvent(uint64_t sequence, uint32_t rendererPid) {
  if (!PerfTrace::instance().isRecording()) return;
  char attrs[64];
  std::snprintf(attrs, sizeof attrs, "{\"seq\":%llu,\"rpid\":%lu}", static_cast<unsigned long long>(sequence),
                static_cast<unsigned long>(rendererPid));
  PerfTrace::instance().record("present", attrs);
}

void drainSampler(CanvasContentSampler* sampler, platform::GlesDevice* device) {
  if (!sampler || !device) return;
  platform::GlesDevice::Scope scope(*device);
  if (scope.ok()) sampler->drain();
}

bool sharedCanvasListedFor(uint64_t handle, uint32_t rendererPid, int browserId) {
  if (handle == 0 || rendererPid == 0 || browserId == 0) return false;
  auto record = SharedTextureRegistry::instance().lookup(handle);
  return record && static_cast<uint32_t>(record->ownerPid()) == rendererPid &&
         record->ownerBrowserId() == browserId;
}

std::unique_ptr<SharedTextureProxyANGLE> SharedTextureProxyANGLE::open(uint64_t handle, uint32_t ownerPid,
                                                                       std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return nullptr;
  };
  auto record = SharedTextureRegistry::instance().lookup(handle);
  if (!record) return fail("no shared texture " + std::to_string(handle));
  if (static_cast<uint32_t>(record->ownerPid()) != ownerPid)
    return fail("texture " + std::to_string(handle) + " is not of process " + std::to_string(ownerPid));
  if (record->display() != eglGetCurrentDisplay()) return fail("texture lives on another display");
  if (!imageTargetTexture()) return fail("no EGLImage texture import");
  while (glGetError() != GL_NO_ERROR) {
  }
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  imageTargetTexture()(GL_TEXTURE_2D, static_cast<GLeglImageOES>(record->image()));
  const GLenum status = glGetError();
  glBindTexture(GL_TEXTURE_2D, 0);
  if (status != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return fail("EGLImage import failed: 0x" + hexCode(status));
  }
  std::unique_ptr<SharedTextureProxyANGLE> proxy(new SharedTextureProxyANGLE());
  proxy->record_ = std::move(record);
  proxy->handle_ = handle;
  proxy->texture_ = texture;
  proxy->width_ = proxy->record_->width();
  proxy->height_ = proxy->record_->height();
  return proxy;
}

SharedTextureProxyANGLE::~SharedTextureProxyANGLE() {
  if (held_) releaseSync();
  if (texture_ && eglGetCurrentContext() != EGL_NO_CONTEXT) glDeleteTextures(1, &texture_);
}

bool SharedTextureProxyANGLE::acquireSync(std::chrono::milliseconds timeout) {
  if (held_) return true;
  const bool taken =
      timeout.count() <= 0 ? record_->acquire(std::chrono::milliseconds(0)) : record_->acquire(timeout);
  if (!taken) return false;
  if (!record_->waitForWriter(kReadDoneTimeout)) {
    record_->release(EGL_NO_SYNC);
    return false;
  }
  held_ = true;
  return true;
}

void SharedTextureProxyANGLE::releaseSync() {
  if (!held_) return;
  // The writer does not wait on readers: the reads must be finished before the key goes back.
  EGLDisplay display = eglGetCurrentDisplay();
  EGLSync fence = display != EGL_NO_DISPLAY ? eglCreateSync(display, EGL_SYNC_FENCE, nullptr) : EGL_NO_SYNC;
  if (fence != EGL_NO_SYNC) {
    eglClientWaitSync(display, fence, EGL_SYNC_FLUSH_COMMANDS_BIT,
                      static_cast<EGLTime>(std::chrono::nanoseconds(kReadDoneTimeout).count()));
    eglDestroySync(display, fence);
  } else {
    glFinish();
  }
  held_ = false;
  record_->release(EGL_NO_SYNC);
}

RoundedRectCB makeRoundedRectCB(float x, float y, float width, float height, float cornerRadius,
                                float scale) {
  RoundedRectCB cb;
  cb.center[0] = (x + width / 2) * scale;
  cb.center[1] = (y + height / 2) * scale;
  cb.halfSize[0] = width / 2 * scale;
  cb.halfSize[1] = height / 2 * scale;
  cb.radius = std::min(std::max(cornerRadius * scale, 0.0f), std::min(width, height) * scale / 2);
  cb.aaWidth = 1.0f;
  return cb;
}

BandColor bandColor(int colorMode, uint32_t buildNumber) {
  const bool dark = colorMode == 1;
  BandColor color;
  color.grey = dark ? 44.0f / 255.0f : 1.0f;
  color.alpha = buildNumber >= 22000 ? (dark ? 0.98f : 0.92f) : 1.0f;
  return color;
}

uint32_t systemBuildNumber() {
  RTL_OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  return RtlGetVersion(&info) == 0 ? info.dwBuildNumber : 0;
}

CanvasPipeline::~CanvasPipeline() = default;

bool CanvasPipeline::create(std::string* error) {
  bandProgram_ = link(kBandVertexShader, kBandPixelShader, "band shaders", error);
  if (!bandProgram_) return false;
  plainProgram_ = link(cefview::OsrRendererD3D11::kQuadVertexShader,
                       cefview::OsrRendererD3D11::kQuadPixelShader, "canvas shaders", error);
  if (!plainProgram_) return false;
  roundedProgram_ =
      link(cefview::OsrRendererD3D11::kQuadVertexShader, kRoundedPixelShader, "rounded-rect shader", error);
  if (!roundedProgram_) return false;
  glUseProgram(plainProgram_);
  glUniform1i(glGetUniformLocation(plainProgram_, "tex0"), 0);
  glUseProgram(roundedProgram_);
  glUniform1i(glGetUniformLocation(roundedProgram_, "canvasTex"), 0);
  glUniform1i(glGetUniformLocation(roundedProgram_, "alphaOnly"), coverage_ == Coverage::kAlphaOnly ? 1 : 0);
  glUseProgram(0);
  while (glGetError() != GL_NO_ERROR) {
  }
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &bandBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, bandBuffer_);
  glBufferData(GL_ARRAY_BUFFER, 6 * 7 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
  glGenBuffers(1, &canvasBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, canvasBuffer_);
  glBufferData(GL_ARRAY_BUFFER, 6 * 5 * sizeof(float), nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glGenSamplers(1, &sampler_);
  glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameterf(sampler_, GL_TEXTURE_MAX_LOD, FLT_MAX);
  const GLenum status = glGetError();
  if (status != GL_NO_ERROR || !vertexArray_ || !bandBuffer_ || !canvasBuffer_ || !sampler_) {
    if (error) *error = "buffers: GL error " + std::to_string(status);
    return false;
  }
  return true;
}

void CanvasPipeline::release() {
  if (eglGetCurrentContext() != EGL_NO_CONTEXT) {
    glDeleteProgram(bandProgram_);
    glDeleteProgram(plainProgram_);
    glDeleteProgram(roundedProgram_);
    glDeleteBuffers(1, &bandBuffer_);
    glDeleteBuffers(1, &canvasBuffer_);
    glDeleteVertexArrays(1, &vertexArray_);
    glDeleteSamplers(1, &sampler_);
  }
  bandProgram_ = plainProgram_ = roundedProgram_ = 0;
  bandBuffer_ = canvasBuffer_ = vertexArray_ = sampler_ = 0;
}

void CanvasPipeline::setBand(float fillFraction, BandColor color) {
  if (!bandBuffer_) return;
  const float b = 1.0f - 2.0f * fillFraction;
  const float g = color.grey, a = color.alpha;
  const float vertices[] = {-1, 1, 0, g, g, g, a, 1, 1, 0, g, g, g, a, -1, b, 0, g, g, g, a,
                            -1, b, 0, g, g, g, a, 1, 1, 0, g, g, g, a, 1,  b, 0, g, g, g, a};
  glBindBuffer(GL_ARRAY_BUFFER, bandBuffer_);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CanvasPipeline::drawBand(int targetWidth, int targetHeight) {
  if (!bandProgram_) return;
  constexpr GLsizei kStride = 7 * sizeof(float);
  glViewport(0, 0, targetWidth, targetHeight);
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, bandBuffer_);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(0));
  glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(3 * sizeof(float)));
  glUseProgram(bandProgram_);
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

void CanvasPipeline::setCanvasQuad(int targetWidth, int targetHeight, int textureWidth, int textureHeight) {
  if (!canvasBuffer_ || textureWidth <= 0 || textureHeight <= 0) return;
  const float u = static_cast<float>(targetWidth) / static_cast<float>(textureWidth);
  const float v = static_cast<float>(targetHeight) / static_cast<float>(textureHeight);
  const float vertices[] = {-1, 1,  0, 0, 0, 1, 1, 0, u, 0, -1, -1, 0, 0, v,
                            -1, -1, 0, 0, v, 1, 1, 0, u, 0, 1,  -1, 0, u, v};
  glBindBuffer(GL_ARRAY_BUFFER, canvasBuffer_);
  glBufferSubData(GL_ARRAY_BUFFER, 0, sizeof vertices, vertices);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void CanvasPipeline::drawCanvas(GLuint texture, bool clipped, int targetWidth, int targetHeight) {
  if (!texture || !ready()) return;
  glViewport(0, 0, targetWidth, targetHeight);
  glBindVertexArray(vertexArray_);
  bindCanvasLayout(canvasBuffer_);
  if (clipped) {
    glUseProgram(roundedProgram_);
    glUniform2f(glGetUniformLocation(roundedProgram_, "center"), clip_.center[0], clip_.center[1]);
    glUniform2f(glGetUniformLocation(roundedProgram_, "halfSize"), clip_.halfSize[0], clip_.halfSize[1]);
    glUniform1f(glGetUniformLocation(roundedProgram_, "radius"), clip_.radius);
    glUniform1f(glGetUniformLocation(roundedProgram_, "aaWidth"), clip_.aaWidth);
    glUniform1f(glGetUniformLocation(roundedProgram_, "targetHeight"), static_cast<float>(targetHeight));
  } else {
    glUseProgram(plainProgram_);
  }
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glBindSampler(0, sampler_);
  glEnable(GL_BLEND);
  glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDrawArrays(GL_TRIANGLES, 0, 6);
  glBindSampler(0, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindVertexArray(0);
  glUseProgram(0);
}

void PresentPacer::start(Callbacks callbacks) {
  stop();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = false;
    framePending_ = true;
    callbacks_ = std::move(callbacks);
  }
  thread_ = std::thread([this] { loop(); });
}

bool PresentPacer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  condition_.notify_all();
  if (!thread_.joinable()) return true;
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  thread_.join();
  return true;
}

void PresentPacer::wake() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    framePending_ = true;
  }
  condition_.notify_all();
}

void PresentPacer::wakeLocked() {
  framePending_ = true;
  condition_.notify_all();
}

void PresentPacer::loop() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kFrameInterval = std::chrono::nanoseconds(16'000'000);
  constexpr auto kIdleInterval = std::chrono::nanoseconds(8'000'000);
  try {
    auto last = Clock::now();
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (callbacks_.idleWork && callbacks_.idleWork()) {
        if (!condition_.wait_until(lock, Clock::now() + kIdleInterval,
                                   [this] { return framePending_ || stopRequested_; })) {
          lock.unlock();
          if (callbacks_.idle) callbacks_.idle();
          lock.lock();
          if (stopRequested_) return;
          continue;
        }
      } else {
        condition_.wait(lock, [this] { return framePending_ || stopRequested_; });
      }
      if (stopRequested_) return;
      const auto due = last + kFrameInterval;
      while (Clock::now() < due && !stopRequested_) condition_.wait_until(lock, due);
      if (stopRequested_) return;
      framePending_ = false;
      lock.unlock();
      callbacks_.frame();
      last = Clock::now();
      lock.lock();
      if (stopRequested_) return;
    }
  } catch (const std::exception& e) {
    LOG(ERROR) << "present thread ended: " << e.what();
  }
}

}  // namespace tovra
