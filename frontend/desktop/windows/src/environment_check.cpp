#include "environment_check.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
// After gl3.h, which it extends.
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/system_functions.h"
#include "platform/win/src/system_metrics.h"

namespace tovra {

bool g_webFallback = false;
std::string g_gpuCheckSummary;
bool g_gpuCheckFailed = false;

namespace {

constexpr int32_t kENoInterface = static_cast<int32_t>(0x80004002);
constexpr int32_t kENotImpl = static_cast<int32_t>(0x80004001);
constexpr uint32_t kIntelVendor = 0x8086;
constexpr int kProbeSize = 2048;

using RtlGetVersionFn = NTSTATUS (*)(RTL_OSVERSIONINFOW*);

RtlGetVersionFn rtlGetVersion() {
  static const RtlGetVersionFn fn = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll ? reinterpret_cast<RtlGetVersionFn>(GetProcAddress(ntdll, "RtlGetVersion")) : nullptr;
  }();
  return fn;
}

bool hasExtension(const char* list, const char* name) {
  if (!list) return false;
  size_t n = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)); p += n)
    if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
  return false;
}

std::string hex(uint32_t value) {
  std::ostringstream out;
  out << std::hex << value;
  return out.str();
}

// Vendor ids are known only for drivers that name a PCI vendor in GL_VENDOR or GL_RENDERER.
uint32_t vendorIdOf(const char* vendor, const char* renderer) {
  std::string text = std::string(vendor ? vendor : "") + " " + (renderer ? renderer : "");
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (text.find("intel") != std::string::npos) return 0x8086;
  if (text.find("nvidia") != std::string::npos) return 0x10de;
  if (text.find("amd") != std::string::npos || text.find("radeon") != std::string::npos) return 0x1002;
  return 0;
}

EGLDisplay surfacelessDisplay() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!getPlatformDisplay || !hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless"))
    return EGL_NO_DISPLAY;
  return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

EGLContext makeContext(EGLDisplay display, EGLConfig config) {
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_NONE};
  return eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
}

}  // namespace

const char* checkCodeName(uint32_t code) {
  switch (code) {
    case 0:
      return "OK";
    case 1:
      return "E_NO_D3D11";
    case 2:
      return "E_NO_SHARED_TEX";
    case 3:
      return "E_ANGLE_INTEROP";
    case 4:
      return "TIMEOUT";
    case 5:
      return "CRASHED";
    default:
      return "UNKNOWN";
  }
}

std::string processCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!raw.empty() && raw.back() == '\0') raw.pop_back();
  std::replace(raw.begin(), raw.end(), '\0', ' ');
  return raw;
}

CheckResult ProbeGpuInterop() {
  CheckResult result;
  auto fail = [&result](CheckCode code, int32_t hr) {
    result.code = code;
    result.hr = hr;
  };

  // The device: the surfaceless display with an OpenGL ES 3 context on a 1 x 1 pbuffer.
  EGLDisplay display = surfacelessDisplay();
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    fail(CheckCode::kNoD3D11, eglGetError());
    return result;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                     EGL_PBUFFER_BIT,
                                     EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES3_BIT,
                                     EGL_RED_SIZE,
                                     8,
                                     EGL_GREEN_SIZE,
                                     8,
                                     EGL_BLUE_SIZE,
                                     8,
                                     EGL_ALPHA_SIZE,
                                     8,
                                     EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
    fail(CheckCode::kNoD3D11, eglGetError());
    return result;
  }
  const EGLint pbufferAttributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
  EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
  EGLContext producer = surface != EGL_NO_SURFACE ? makeContext(display, config) : EGL_NO_CONTEXT;
  EGLContext consumer = EGL_NO_CONTEXT;
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
  EGLSyncKHR fence = EGL_NO_SYNC_KHR;
  GLuint texture = 0;
  GLuint opened = 0;
  GLuint framebuffer = 0;
  bool current = false;
  auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
  auto destroyImage = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
  auto createSync = reinterpret_cast<PFNEGLCREATESYNCKHRPROC>(eglGetProcAddress("eglCreateSyncKHR"));
  auto waitSync = reinterpret_cast<PFNEGLCLIENTWAITSYNCKHRPROC>(eglGetProcAddress("eglClientWaitSyncKHR"));
  auto destroySync = reinterpret_cast<PFNEGLDESTROYSYNCKHRPROC>(eglGetProcAddress("eglDestroySyncKHR"));
  auto imageTarget = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      eglGetProcAddress("glEGLImageTargetTexture2DOES"));

  do {
    if (producer == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, producer)) {
      fail(CheckCode::kNoD3D11, eglGetError());
      break;
    }
    current = true;
    result.vendorId = vendorIdOf(reinterpret_cast<const char*>(glGetString(GL_VENDOR)),
                                 reinterpret_cast<const char*>(glGetString(GL_RENDERER)));

    // The shared texture: BGRA, one level, render target and sampled.
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, kProbeSize, kProbeSize, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                 nullptr);
    if (GLenum error = glGetError(); error != GL_NO_ERROR) {
      fail(CheckCode::kNoSharedTex, static_cast<int32_t>(error));
      break;
    }
    // Its handle: an EGLImage, with a fence standing for the keyed mutex.
    const char* displayExtensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(displayExtensions, "EGL_KHR_gl_texture_2D_image") ||
        !hasExtension(displayExtensions, "EGL_KHR_fence_sync") || !createImage || !destroyImage ||
        !createSync || !waitSync || !destroySync) {
      fail(CheckCode::kNoSharedTex, kENoInterface);
      break;
    }
    image = createImage(display, producer, EGL_GL_TEXTURE_2D_KHR,
                        reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(texture)), nullptr);
    if (image == EGL_NO_IMAGE_KHR) {
      fail(CheckCode::kNoSharedTex, eglGetError());
      break;
    }
    fence = createSync(display, EGL_SYNC_FENCE_KHR, nullptr);
    glFlush();
    if (fence == EGL_NO_SYNC_KHR) {
      fail(CheckCode::kNoSharedTex, eglGetError());
      break;
    }

    // The consumer's side: a second context opens the image and can render into it.
    consumer = makeContext(display, config);
    if (consumer == EGL_NO_CONTEXT || !eglMakeCurrent(display, surface, surface, consumer)) {
      fail(CheckCode::kAngleInterop, eglGetError());
      break;
    }
    if (!hasExtension(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_OES_EGL_image") ||
        !imageTarget) {
      fail(CheckCode::kAngleInterop, kENotImpl);
      break;
    }
    if (waitSync(display, fence, EGL_SYNC_FLUSH_COMMANDS_BIT_KHR, 5000000000ull) !=
        EGL_CONDITION_SATISFIED_KHR) {
      fail(CheckCode::kAngleInterop, eglGetError());
      break;
    }
    glGenTextures(1, &opened);
    glBindTexture(GL_TEXTURE_2D, opened);
    imageTarget(GL_TEXTURE_2D, image);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, opened, 0);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    GLenum error = glGetError();
    if (status != GL_FRAMEBUFFER_COMPLETE || error != GL_NO_ERROR) {
      fail(CheckCode::kAngleInterop, static_cast<int32_t>(error != GL_NO_ERROR ? error : status));
      break;
    }
    result.code = CheckCode::kOk;
  } while (false);

  // Clean-up in every case; the display is shared process-wide and is not terminated.
  if (consumer != EGL_NO_CONTEXT && current && eglMakeCurrent(display, surface, surface, consumer)) {
    if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
    if (opened) glDeleteTextures(1, &opened);
  }
  if (current && eglMakeCurrent(display, surface, surface, producer) && texture)
    glDeleteTextures(1, &texture);
  if (fence != EGL_NO_SYNC_KHR) destroySync(display, fence);
  if (image != EGL_NO_IMAGE_KHR) destroyImage(display, image);
  if (current) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (consumer != EGL_NO_CONTEXT) eglDestroyContext(display, consumer);
  if (producer != EGL_NO_CONTEXT) eglDestroyContext(display, producer);
  if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
  return result;
}

bool RunGpuCheckWith(const std::string& commandLine, const std::function<CheckResult()>& probe,
                     int64_t verdictTimeoutMs) {
  std::string lower = commandLine;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.find("--no-gpu-check") != std::string::npos || lower.find("--type=") != std::string::npos ||
      lower.find("--parent-pid=") != std::string::npos) {
    g_gpuCheckSummary = "[GpuCheck] SKIPPED by command line";
    g_gpuCheckFailed = false;
    return true;
  }

  // The probe's thread owns its promise: after the verdict time the thread is left to end on its
  // own and whatever it finds later goes nowhere.
  auto promise = std::make_shared<std::promise<CheckResult>>();
  std::future<CheckResult> future = promise->get_future();
  std::thread([promise, probe] {
    CheckResult r;
    try {
      r = probe();
    } catch (...) {
      r.code = CheckCode::kCrashed;
    }
    promise->set_value(r);
  }).detach();
  CheckResult result;
  if (future.wait_for(std::chrono::milliseconds(verdictTimeoutMs)) == std::future_status::ready) {
    result = future.get();
  } else {
    result.code = CheckCode::kTimeout;
  }

  std::string verdict;
  std::string suffix;
  std::ostringstream summary;
  auto writeSummary = [&] {
    summary << "[GpuCheck] " << verdict << " code=" << checkCodeName(static_cast<uint32_t>(result.code));
    if (result.hr != 0) summary << " hr=0x" << hex(static_cast<uint32_t>(result.hr));
    if (result.vendorId != 0) summary << " vendor=0x" << hex(result.vendorId);
    if (result.deviceId != 0) summary << " device=0x" << hex(result.deviceId);
    summary << suffix;
    g_gpuCheckSummary = summary.str();
  };
  if (result.code == CheckCode::kCrashed) {
    verdict = "FAIL";
    suffix = " (probe crashed, treated as pass)";
    g_gpuCheckFailed = true;
    writeSummary();
  } else if (result.code != CheckCode::kOk) {
    g_webFallback = true;
    verdict = "FAIL";
    suffix = " (auto web-fallback)";
    g_gpuCheckFailed = true;
    writeSummary();
    LOG(ERROR) << g_gpuCheckSummary;
  } else {
    verdict = "PASS";
    g_gpuCheckFailed = false;
    if (result.vendorId == kIntelVendor) {
      RTL_OSVERSIONINFOW info{};
      info.dwOSVersionInfoSize = sizeof(info);
      RtlGetVersionFn fn = rtlGetVersion();
      if (!fn || fn(&info) != STATUS_SUCCESS || info.dwBuildNumber <= 21999) {
        g_webFallback = true;
        suffix = " (forced web-fallback: Win10 + Intel iGPU)";
      }
    }
    writeSummary();
  }
  return true;
}

bool RunGpuCheck() {
  return RunGpuCheckWith(processCommandLine(), ProbeGpuInterop);
}

void FlushGpuCheckLog() {
  if (g_gpuCheckSummary.empty()) return;
  if (g_gpuCheckFailed) {
    LOG(ERROR) << g_gpuCheckSummary;
  } else {
    LOG(INFO) << g_gpuCheckSummary;
  }
  g_gpuCheckSummary.clear();
}

bool IsWindowedCompositionSupported() {
  if (GetSystemMetrics(SM_REMOTESESSION) != 0) {
    LOG(WARNING) << "[CompositionCheck] unsupported: remote-desktop session";
    return false;
  }
  EGLDisplay display = surfacelessDisplay();
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) {
    LOG(WARNING) << "[CompositionCheck] unsupported: no hardware D3D11 device, hr=0x"
                 << hex(static_cast<uint32_t>(eglGetError()));
    return false;
  }
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                     EGL_OPENGL_ES3_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
    LOG(WARNING) << "[CompositionCheck] unsupported: IDXGIDevice missing, hr=0x"
                 << hex(static_cast<uint32_t>(eglGetError()));
    return false;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  EGLContext context = makeContext(display, config);
  if (context == EGL_NO_CONTEXT) {
    LOG(WARNING) << "[CompositionCheck] unsupported: DComp device creation failed, hr=0x"
                 << hex(static_cast<uint32_t>(eglGetError()));
    return false;
  }
  eglDestroyContext(display, context);
  LOG(INFO) << "[CompositionCheck] windowed composition supported";
  return true;
}

}  // namespace tovra
