#include "platform/win/src/window_compositor.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win/src/frame_sink.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_surface.h"
#include "platform/win/src/window_system.h"

namespace platform {

namespace {

// One quad per window, its corners from the vertex index (triangle strip). Frame rows are
// stored top first, so frame y grows with clip y; surfaces store their top row last.
constexpr const char* kVertexShader = R"(#version 300 es
uniform vec4 uRect;    // left, top, width, height in frame pixels
uniform vec2 uTarget;  // frame width, height
out vec2 vTex;
void main() {
  vec2 corner = vec2(float(gl_VertexID & 1), float((gl_VertexID >> 1) & 1));
  vec2 pixel = uRect.xy + corner * uRect.zw;
  gl_Position = vec4(pixel / uTarget * 2.0 - 1.0, 0.0, 1.0);
  vTex = vec2(corner.x, 1.0 - corner.y);
}
)";

constexpr const char* kFragmentShader = R"(#version 300 es
precision highp float;
uniform sampler2D uSurface;
uniform bool uOpaque;
in vec2 vTex;
out vec4 outColor;
void main() {
  vec4 c = texture(uSurface, vTex);
  outColor = uOpaque ? vec4(c.rgb, 1.0) : c;
}
)";

struct Layer {
  std::shared_ptr<WindowSurface> surface;
  RECT rect;  // in frame pixels
  RECT clip;  // in frame pixels
};

RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// The window and its visible descendants back to front, positioned relative to `origin`.
void collectLayers(HWND window, const POINT& origin, const RECT& parentClip, std::vector<Layer>& layers) {
  RECT screen;
  if (!GetWindowRect(window, &screen)) return;
  RECT rect{screen.left - origin.x, screen.top - origin.y, screen.right - origin.x, screen.bottom - origin.y};
  RECT clip = intersect(rect, parentClip);
  if (std::shared_ptr<WindowSurface> surface = WindowSurface::of(window))
    if (surface->presentedTexture()) layers.push_back({surface, rect, clip});
  std::vector<HWND> children;  // front to back
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if (IsWindowVisible(*it)) collectLayers(*it, origin, clip, layers);
}

GLuint compileShader(GLenum type, const char* source) {
  GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

struct CompositorState {
  std::mutex mutex;
  GLuint program = 0;
  GLint rectLocation = -1, targetLocation = -1, surfaceLocation = -1, opaqueLocation = -1;
  GLuint vertexArray = 0;
  GLuint texture = 0, framebuffer = 0;
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;

  bool ensureProgram() {
    if (program) return true;
    GLuint vs = compileShader(GL_VERTEX_SHADER, kVertexShader);
    GLuint fs = compileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (vs && fs) {
      GLuint linked = glCreateProgram();
      glAttachShader(linked, vs);
      glAttachShader(linked, fs);
      glLinkProgram(linked);
      GLint ok = 0;
      glGetProgramiv(linked, GL_LINK_STATUS, &ok);
      if (ok)
        program = linked;
      else
        glDeleteProgram(linked);
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    if (!program) return false;
    rectLocation = glGetUniformLocation(program, "uRect");
    targetLocation = glGetUniformLocation(program, "uTarget");
    surfaceLocation = glGetUniformLocation(program, "uSurface");
    opaqueLocation = glGetUniformLocation(program, "uOpaque");
    glGenVertexArrays(1, &vertexArray);
    return true;
  }

  bool ensureTarget(int w, int h) {
    if (framebuffer && w == width && h == height) return true;
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    framebuffer = texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, w, h);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    width = complete ? w : 0;
    height = complete ? h : 0;
    return complete;
  }
};

CompositorState& compositor() {
  static CompositorState* state = new CompositorState();  // used until the process ends
  return *state;
}

}  // namespace

bool WindowCompositor::compose(HWND topLevel) {
  if (!IsWindow(topLevel) || GetAncestor(topLevel, GA_ROOT) != topLevel || !IsWindowVisible(topLevel))
    return false;
  RECT screen;
  GetWindowRect(topLevel, &screen);
  const int width = screen.right - screen.left;
  const int height = screen.bottom - screen.top;
  if (width <= 0 || height <= 0) return false;
  GlesDevice* device = GlesDevice::instance();
  if (!device) return false;

  CompositorState& state = compositor();
  std::unique_lock<std::mutex> lock(state.mutex);
  std::vector<Layer> layers;
  collectLayers(topLevel, POINT{screen.left, screen.top}, RECT{0, 0, width, height}, layers);
  {
    GlesDevice::Scope scope(*device);
    if (!scope.ok() || !state.ensureProgram() || !state.ensureTarget(width, height)) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
    glViewport(0, 0, width, height);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(state.program);
    glBindVertexArray(state.vertexArray);
    glUniform2f(state.targetLocation, static_cast<float>(width), static_cast<float>(height));
    glUniform1i(state.surfaceLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_SCISSOR_TEST);
    for (const Layer& layer : layers) {
      if (layer.clip.right <= layer.clip.left || layer.clip.bottom <= layer.clip.top) continue;
      // Surfaces are shown at their own size from the window's top-left corner.
      glBindTexture(GL_TEXTURE_2D, layer.surface->presentedTexture());
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glScissor(layer.clip.left, layer.clip.top, layer.clip.right - layer.clip.left,
                layer.clip.bottom - layer.clip.top);
      glUniform4f(state.rectLocation, static_cast<float>(layer.rect.left), static_cast<float>(layer.rect.top),
                  static_cast<float>(layer.surface->width()), static_cast<float>(layer.surface->height()));
      glUniform1i(state.opaqueLocation, layer.surface->alpha() == SurfaceAlpha::kIgnore ? 1 : 0);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glBindVertexArray(0);
    glBindTexture(GL_TEXTURE_2D, 0);
    state.pixels.resize(static_cast<size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, state.pixels.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  std::vector<uint8_t> frame = std::move(state.pixels);
  lock.unlock();
  for (size_t i = 0; i < frame.size(); i += 4) std::swap(frame[i], frame[i + 2]);
  // Outside the lock: a sink may compose again.
  return frameSink().present(topLevel, frame.data(), width, height, width * 4);
}

}  // namespace platform
