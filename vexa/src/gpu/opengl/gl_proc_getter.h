#pragma once

#include <EGL/egl.h>

#include <cstdint>
#include <memory>

namespace vexa {

struct GLFunctions;

// Resolves OpenGL ES and EGL entry points by name. The names the backend always uses come from
// the linked libraries; every other name is asked of eglGetProcAddress, which may return null
// (or, with Mesa, a stub for a function the driver does not have: callers decide from the
// version and extension list whether an entry may be used).
class GLProcGetter {
 public:
  // The getter GetNative uses; a test may replace it before the first interface is built.
  using Factory = std::unique_ptr<GLProcGetter> (*)();

  static std::unique_ptr<GLProcGetter> Make();
  // Installs factory as what Make returns (null restores the EGL getter).
  static void SetFactory(Factory factory);

  virtual ~GLProcGetter() = default;
  virtual void* getProcAddress(const char* name) const = 0;
};

// The getter over the linked libraries and eglGetProcAddress.
std::unique_ptr<GLProcGetter> MakeEGLProcGetter();

struct GLVersion {
  int major = -1;
  int minor = -1;
};

// Parses the text of glGetString(GL_VERSION); (-1, -1) when it cannot.
GLVersion GetGLVersion(const char* versionString);

// The display the next device set-up should initialise (EGL_NO_DISPLAY when none can be had).
// Attempts, in order: the surfaceless Mesa platform, the first EGL device, the software EGL
// device, then the default display.
EGLDisplay GetEGLDisplay();
// Moves to the next display attempt; true while another one remains after the current.
bool NextEGLDisplayAttempt();

// Drains the GL error flags so that a following CheckGLError sees only later errors.
void ClearGLError(const GLFunctions& gl);
// True when no GL error was pending; otherwise prints each pending code and returns false.
bool CheckGLError(const GLFunctions& gl, const char* file, int line);

}  // namespace vexa
