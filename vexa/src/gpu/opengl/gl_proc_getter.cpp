#include "vexa/src/gpu/opengl/gl_proc_getter.h"

#include <EGL/eglext.h>
#include <GLES3/gl32.h>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "vexa/src/core/print_error.h"
#include "vexa/src/gpu/opengl/gl_interface.h"

namespace vexa {
namespace {

struct DirectEntry {
  const char* name;
  void* address;
};

#define VEXA_DIRECT(fn) \
  { #fn, reinterpret_cast < void*>(&fn) }
const DirectEntry kDirectEntries[] = {
    VEXA_DIRECT(glActiveTexture),
    VEXA_DIRECT(glAttachShader),
    VEXA_DIRECT(glBindBuffer),
    VEXA_DIRECT(glBindFramebuffer),
    VEXA_DIRECT(glBindRenderbuffer),
    VEXA_DIRECT(glBindTexture),
    VEXA_DIRECT(glBindVertexArray),
    VEXA_DIRECT(glBlendEquation),
    VEXA_DIRECT(glBlendEquationSeparate),
    VEXA_DIRECT(glBlendFunc),
    VEXA_DIRECT(glBlendFuncSeparate),
    VEXA_DIRECT(glBlitFramebuffer),
    VEXA_DIRECT(glBufferData),
    VEXA_DIRECT(glBufferSubData),
    VEXA_DIRECT(glCheckFramebufferStatus),
    VEXA_DIRECT(glClear),
    VEXA_DIRECT(glClearColor),
    VEXA_DIRECT(glClearDepthf),
    VEXA_DIRECT(glClearStencil),
    VEXA_DIRECT(glClientWaitSync),
    VEXA_DIRECT(glColorMask),
    VEXA_DIRECT(glCompileShader),
    VEXA_DIRECT(glCopyTexSubImage2D),
    VEXA_DIRECT(glCreateProgram),
    VEXA_DIRECT(glCreateShader),
    VEXA_DIRECT(glDeleteBuffers),
    VEXA_DIRECT(glDeleteFramebuffers),
    VEXA_DIRECT(glDeleteProgram),
    VEXA_DIRECT(glDeleteRenderbuffers),
    VEXA_DIRECT(glDeleteShader),
    VEXA_DIRECT(glDeleteSync),
    VEXA_DIRECT(glDeleteTextures),
    VEXA_DIRECT(glDeleteVertexArrays),
    VEXA_DIRECT(glDepthFunc),
    VEXA_DIRECT(glDepthMask),
    VEXA_DIRECT(glDisable),
    VEXA_DIRECT(glDrawArrays),
    VEXA_DIRECT(glDrawElements),
    VEXA_DIRECT(glDrawArraysInstanced),
    VEXA_DIRECT(glDrawElementsInstanced),
    VEXA_DIRECT(glEnable),
    VEXA_DIRECT(glEnableVertexAttribArray),
    VEXA_DIRECT(glFenceSync),
    VEXA_DIRECT(glFinish),
    VEXA_DIRECT(glFlush),
    VEXA_DIRECT(glFramebufferRenderbuffer),
    VEXA_DIRECT(glFramebufferTexture2D),
    VEXA_DIRECT(glGenBuffers),
    VEXA_DIRECT(glGenFramebuffers),
    VEXA_DIRECT(glGenRenderbuffers),
    VEXA_DIRECT(glGenTextures),
    VEXA_DIRECT(glGenVertexArrays),
    VEXA_DIRECT(glGenerateMipmap),
    VEXA_DIRECT(glGetError),
    VEXA_DIRECT(glGetIntegerv),
    VEXA_DIRECT(glGetInternalformativ),
    VEXA_DIRECT(glGetProgramInfoLog),
    VEXA_DIRECT(glGetProgramiv),
    VEXA_DIRECT(glGetShaderInfoLog),
    VEXA_DIRECT(glGetShaderPrecisionFormat),
    VEXA_DIRECT(glGetShaderiv),
    VEXA_DIRECT(glGetString),
    VEXA_DIRECT(glGetStringi),
    VEXA_DIRECT(glGetAttribLocation),
    VEXA_DIRECT(glGetUniformLocation),
    VEXA_DIRECT(glGetUniformBlockIndex),
    VEXA_DIRECT(glUniformBlockBinding),
    VEXA_DIRECT(glBindBufferRange),
    VEXA_DIRECT(glLinkProgram),
    VEXA_DIRECT(glPixelStorei),
    VEXA_DIRECT(glReadPixels),
    VEXA_DIRECT(glRenderbufferStorage),
    VEXA_DIRECT(glRenderbufferStorageMultisample),
    VEXA_DIRECT(glScissor),
    VEXA_DIRECT(glShaderSource),
    VEXA_DIRECT(glStencilFunc),
    VEXA_DIRECT(glStencilFuncSeparate),
    VEXA_DIRECT(glStencilMask),
    VEXA_DIRECT(glStencilMaskSeparate),
    VEXA_DIRECT(glStencilOp),
    VEXA_DIRECT(glStencilOpSeparate),
    VEXA_DIRECT(glTexImage2D),
    VEXA_DIRECT(glTexParameteri),
    VEXA_DIRECT(glTexSubImage2D),
    VEXA_DIRECT(glUniform1i),
    VEXA_DIRECT(glUseProgram),
    VEXA_DIRECT(glVertexAttribIPointer),
    VEXA_DIRECT(glVertexAttribPointer),
    VEXA_DIRECT(glVertexAttribDivisor),
    VEXA_DIRECT(glViewport),
    VEXA_DIRECT(glWaitSync),
    VEXA_DIRECT(eglGetCurrentDisplay),
    VEXA_DIRECT(eglQueryString),
    VEXA_DIRECT(glMapBufferRange),
    VEXA_DIRECT(glUnmapBuffer),
};
#undef VEXA_DIRECT

class EGLProcGetter final : public GLProcGetter {
 public:
  void* getProcAddress(const char* name) const override {
    for (const auto& entry : kDirectEntries) {
      if (std::strcmp(entry.name, name) == 0) return entry.address;
    }
    return reinterpret_cast<void*>(eglGetProcAddress(name));
  }
};

std::atomic<GLProcGetter::Factory> gFactory{nullptr};

// Never reset: a later device starts from the attempt that last worked.
std::atomic<uint32_t> gDisplayAttempt{0};

EGLDisplay DeviceDisplay(bool softwareOnly) {
  auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto queryDeviceString =
      reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
  auto platformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (queryDevices == nullptr || platformDisplay == nullptr) return EGL_NO_DISPLAY;
  EGLDeviceEXT devices[16];
  EGLint count = 0;
  if (!queryDevices(16, devices, &count)) return EGL_NO_DISPLAY;
  for (EGLint i = 0; i < count; ++i) {
    if (softwareOnly) {
      const char* extensions = queryDeviceString ? queryDeviceString(devices[i], EGL_EXTENSIONS) : nullptr;
      if (extensions == nullptr || std::strstr(extensions, "EGL_MESA_device_software") == nullptr) continue;
    }
    return platformDisplay(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr);
  }
  return EGL_NO_DISPLAY;
}

}  // namespace

std::unique_ptr<GLProcGetter> MakeEGLProcGetter() {
  return std::make_unique<EGLProcGetter>();
}

std::unique_ptr<GLProcGetter> GLProcGetter::Make() {
  auto factory = gFactory.load();
  return factory != nullptr ? factory() : MakeEGLProcGetter();
}

void GLProcGetter::SetFactory(Factory factory) {
  gFactory.store(factory);
}

GLVersion GetGLVersion(const char* text) {
  if (text == nullptr) return {};
  int major = 0;
  int minor = 0;
  int extraMajor = 0;
  int extraMinor = 0;
  char profile1 = 0;
  char profile2 = 0;
  if (std::sscanf(text, "%d.%d Mesa %d.%d", &major, &minor, &extraMajor, &extraMinor) == 4) {
    return {major, minor};
  }
  if (std::sscanf(text, "%d.%d", &major, &minor) == 2) return {major, minor};
  if (std::sscanf(text, "OpenGL ES %d.%d (WebGL %d.%d", &extraMajor, &extraMinor, &major, &minor) == 4) {
    return {major, minor};
  }
  if (std::sscanf(text, "OpenGL ES-%c%c %d.%d", &profile1, &profile2, &major, &minor) == 4) {
    return {major, minor};
  }
  if (std::sscanf(text, "OpenGL ES %d.%d", &major, &minor) == 2) return {major, minor};
  return {};
}

EGLDisplay GetEGLDisplay() {
  auto platformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (platformDisplay == nullptr) return EGL_NO_DISPLAY;
  while (true) {
    uint32_t attempt = gDisplayAttempt.load();
    if (attempt >= 3) return eglGetDisplay(EGL_DEFAULT_DISPLAY);
    EGLDisplay display = EGL_NO_DISPLAY;
    if (attempt == 0) {
      display = platformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    } else {
      display = DeviceDisplay(attempt == 2);
    }
    if (display != EGL_NO_DISPLAY) return display;
    gDisplayAttempt.fetch_add(1);
  }
}

bool NextEGLDisplayAttempt() {
  return gDisplayAttempt.fetch_add(1) < 2;
}

void ClearGLError(const GLFunctions& gl) {
  while (gl.glGetError() != GL_NO_ERROR) {
  }
}

bool CheckGLError(const GLFunctions& gl, const char* file, int line) {
  GLenum error = gl.glGetError();
  if (error == GL_NO_ERROR) return true;
  const bool withFile = file != nullptr && file[0] != '\0';
  do {
    if (withFile) {
      PrintError("CheckGLError: %d at %s:%d", static_cast<int>(error), file, line);
    } else {
      PrintError("CheckGLError: %d", static_cast<int>(error));
    }
    error = gl.glGetError();
  } while (error != GL_NO_ERROR);
  return false;
}

}  // namespace vexa
