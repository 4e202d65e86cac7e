#include "vexa/src/gpu/opengl/gl_device.h"

#include <EGL/egl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "vexa/src/gpu/opengl/gl_proc_getter.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

std::atomic<int> gMakeCurrentCalls{0};
std::atomic<bool> gFailMakeCurrent{false};

EGLBoolean CountingMakeCurrent(EGLDisplay display, EGLSurface draw, EGLSurface read, EGLContext context) {
  ++gMakeCurrentCalls;
  if (gFailMakeCurrent && context != EGL_NO_CONTEXT) return EGL_FALSE;
  return eglMakeCurrent(display, draw, read, context);
}
EGLint LostError() {
  return EGL_CONTEXT_LOST;
}

// Installs the counting EGL calls for one scope.
class CountingEGLCalls {
 public:
  CountingEGLCalls() : saved_(GetEGLContextCalls()) {
    gMakeCurrentCalls = 0;
    GetEGLContextCalls().makeCurrent = CountingMakeCurrent;
  }
  ~CountingEGLCalls() { GetEGLContextCalls() = saved_; }

 private:
  EGLContextCalls saved_;
};

// A second, plain context on the device's display that a thread may have current.
EGLContext MakeOtherContext(EGLDisplay display) {
  EGLint count = 0;
  EGLConfig config = nullptr;
  const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
  eglChooseConfig(display, configAttributes, &config, 1, &count);
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  return eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
}

TEST(GLDeviceTest, LockingACurrentContextSwitchesNothing) {
  auto device = std::static_pointer_cast<EGLDevice>(TestDevice());
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(eglMakeCurrent(device->display(), device->surface(), device->surface(), device->eglContext()));
  {
    CountingEGLCalls counting;
    ASSERT_NE(device->lockContext(), nullptr);
    device->unlock();
    EXPECT_EQ(gMakeCurrentCalls, 0);
  }
  EXPECT_EQ(eglGetCurrentContext(), device->eglContext());
  eglMakeCurrent(device->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

TEST(GLDeviceTest, UnlockGivesTheThreadItsPreviousContextBack) {
  auto device = std::static_pointer_cast<EGLDevice>(TestDevice());
  ASSERT_NE(device, nullptr);
  EGLContext other = MakeOtherContext(device->display());
  ASSERT_NE(other, EGL_NO_CONTEXT);
  ASSERT_TRUE(eglMakeCurrent(device->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, other));
  auto* context = device->lockContext();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(eglGetCurrentContext(), device->eglContext());
  device->unlock();
  EXPECT_EQ(eglGetCurrentContext(), other);
  EXPECT_EQ(eglGetCurrentDisplay(), device->display());
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), EGL_NO_SURFACE);
  eglMakeCurrent(device->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(device->display(), other);
}

TEST(GLDeviceTest, OneDevicePerNativeContext) {
  auto device = std::static_pointer_cast<EGLDevice>(TestDevice());
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(GLDevice::Get(device->eglContext()), device);
  EXPECT_EQ(EGLDevice::MakeFrom(device->display(), EGL_NO_SURFACE, device->eglContext(), nullptr, true),
            device);
  EXPECT_EQ(GLDevice::Get(nullptr), nullptr);
  EXPECT_TRUE(device->sharableWith(device->eglContext()));
  EXPECT_FALSE(device->externallyOwned());
  // A context made current by somebody else gets a wrapper that never destroys it.
  EGLContext other = MakeOtherContext(device->display());
  ASSERT_TRUE(eglMakeCurrent(device->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, other));
  {
    auto wrapper = GLDevice::Current();
    ASSERT_NE(wrapper, nullptr);
    EXPECT_TRUE(wrapper->externallyOwned());
    EXPECT_EQ(wrapper->nativeHandle(), other);
    EXPECT_EQ(GLDevice::Current(), wrapper);
  }
  EXPECT_EQ(GLDevice::Get(other), nullptr);
  EXPECT_EQ(eglGetCurrentContext(), other);
  eglMakeCurrent(device->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(device->display(), other);
}

int CountOf(const std::string& text, const char* needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

// Runs in a child process: a lost context retires every device of the process for good.
int LoseContextOnLock() {
  auto first = GLDevice::Make();
  auto second = GLDevice::Make();
  if (first == nullptr || second == nullptr) return 10;
  ::testing::internal::CaptureStderr();
  gFailMakeCurrent = true;
  GetEGLContextCalls().makeCurrent = CountingMakeCurrent;
  GetEGLContextCalls().getError = LostError;
  bool firstNull = first->lockContext() == nullptr;
  bool secondNull = second->lockContext() == nullptr;
  gFailMakeCurrent = false;
  bool stillNull = first->lockContext() == nullptr;
  std::string printed = ::testing::internal::GetCapturedStderr();
  if (!firstNull || !secondNull || !stillNull) return 11;
  if (CountOf(printed, "EGLDevice::onLockContext() EGL_CONTEXT_LOST detected.") != 1) return 12;
  if (CountOf(printed, "has been permanently lost.") != 1) return 13;
  if (CountOf(printed, "GLDevice::MarkAllContextsLost() All 2 GL contexts have been marked as lost.") != 1)
    return 14;
  return 0;
}

TEST(GLDeviceDeathTest, LostContextRetiresEveryDevice) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(LoseContextOnLock()), ::testing::ExitedWithCode(0), "");
}

std::atomic<GLenum> gResetStatus{GL_NO_ERROR};
GLenum FakeResetStatus() {
  return gResetStatus;
}

// The real getter, except that the reset status is the test's.
class ResetGetter final : public GLProcGetter {
 public:
  void* getProcAddress(const char* name) const override {
    if (std::strcmp(name, "glGetGraphicsResetStatus") == 0) return reinterpret_cast<void*>(&FakeResetStatus);
    return real_->getProcAddress(name);
  }

 private:
  std::unique_ptr<GLProcGetter> real_ = MakeEGLProcGetter();
};

// Runs in a child process: a reported GPU reset fails the lock, restores what the thread had
// current and retires every device; a status outside the reset codes is only logged.
int ResetOnLock() {
  GLProcGetter::SetFactory([]() -> std::unique_ptr<GLProcGetter> { return std::make_unique<ResetGetter>(); });
  auto device = std::static_pointer_cast<EGLDevice>(GLDevice::Make());
  if (device == nullptr) return 10;
  ::testing::internal::CaptureStderr();
  gResetStatus = 0x8256;
  bool outOfSpecLocked = device->lockContext() != nullptr;
  if (outOfSpecLocked) device->unlock();
  EGLContext other = MakeOtherContext(device->display());
  eglMakeCurrent(device->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, other);
  gResetStatus = GL_INNOCENT_CONTEXT_RESET;
  bool resetNull = device->lockContext() == nullptr;
  bool restored = eglGetCurrentContext() == other;
  std::string printed = ::testing::internal::GetCapturedStderr();
  if (!outOfSpecLocked) return 11;
  if (CountOf(printed, "EGLDevice::checkGraphicsResetStatus() ignored out-of-spec status=0x8256") != 1)
    return 12;
  if (!resetNull) return 13;
  if (!restored) return 14;
  if (CountOf(printed, "EGLDevice::checkGraphicsResetStatus() GPU reset detected: status=0x8254") != 1)
    return 15;
  if (device->graphicsResetStatus() != GL_INNOCENT_CONTEXT_RESET || !device->isContextLost()) return 16;
  return 0;
}

TEST(GLDeviceDeathTest, GPUResetFailsTheLockAndRestoresTheThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(ResetOnLock()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

// Runs in a child process: the display attempts advance and never go back.
int WalkDisplayAttempts() {
  EGLDisplay surfaceless = GetEGLDisplay();
  if (surfaceless == EGL_NO_DISPLAY) return 10;
  if (!NextEGLDisplayAttempt()) return 11;
  EGLDisplay device = GetEGLDisplay();
  if (device == EGL_NO_DISPLAY || device == surfaceless) return 12;
  if (!NextEGLDisplayAttempt()) return 13;
  if (GetEGLDisplay() == EGL_NO_DISPLAY) return 14;
  // The third list was the last one: a further advance reports none left, and from now on the
  // default display is asked for.
  if (NextEGLDisplayAttempt()) return 15;
  if (GetEGLDisplay() != eglGetDisplay(EGL_DEFAULT_DISPLAY)) return 16;
  return 0;
}

TEST(GLDeviceDeathTest, DisplayAttemptsMoveOnOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(_exit(WalkDisplayAttempts()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexa
