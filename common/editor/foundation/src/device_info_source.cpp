#include "foundation/src/device_info_source.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <mutex>
#include <sstream>

namespace foundation {
namespace {

constexpr size_t kMaxRendererBytes = 255;

uint64_t memoryGiBFromProc() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemTotal:") return kib >> 20;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    return (static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 30;
  }
  return 4;
}

// Creates a throw-away surfaceless context just long enough to read the two strings; both stay
// empty when no display or context can be had.
void queryGlAdapter(std::string& vendor, std::string& renderer) {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLDisplay display = EGL_NO_DISPLAY;
  if (getPlatformDisplay) {
    display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  }
  if (display == EGL_NO_DISPLAY) display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr)) return;
  if (eglBindAPI(EGL_OPENGL_ES_API)) {
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &count);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context =
        eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, contextAttributes);
    if (context != EGL_NO_CONTEXT) {
      if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        const auto* v = reinterpret_cast<const char*>(glGetString(GL_VENDOR));
        const auto* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (v) vendor = v;
        if (r) renderer = std::string(r).substr(0, kMaxRendererBytes);
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      }
      eglDestroyContext(display, context);
    }
  }
  // The display stays initialised: Mesa shares the surfaceless display across the process, and
  // terminating it here would leave every other context of the process unable to go current.
}

std::mutex& sourceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const DeviceInfoSource>& sourceSlot() {
  static std::shared_ptr<const DeviceInfoSource> slot = std::make_shared<LinuxDeviceInfoSource>();
  return slot;
}

}  // namespace

std::string adapterVendorName(std::string_view glVendor, std::string_view glRenderer) {
  std::string text = std::string(glVendor) + " " + std::string(glRenderer);
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (text.find("nvidia") != std::string::npos) return "NVIDIA";
  if (text.find("amd") != std::string::npos || text.find("radeon") != std::string::npos ||
      text.find("ati technologies") != std::string::npos) {
    return "AMD";
  }
  if (text.find("intel") != std::string::npos) return "Intel";
  return "Unknown";
}

DeviceInfo LinuxDeviceInfoSource::deviceInfo() const {
  DeviceInfo info;
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  info.cpuCores = cores > 0 ? static_cast<int32_t>(cores) : 1;
  info.memoryGiB = memoryGiBFromProc();
  std::string glVendor;
  queryGlAdapter(glVendor, info.renderer);
  if (!glVendor.empty() || !info.renderer.empty()) {
    info.vendor = adapterVendorName(glVendor, info.renderer);
  }
  info.kind = static_cast<uint32_t>(DeviceKind::kWindows);
  return info;
}

std::shared_ptr<const DeviceInfoSource> deviceInfoSource() {
  std::lock_guard lock(sourceMutex());
  return sourceSlot();
}

void setDeviceInfoSource(std::shared_ptr<const DeviceInfoSource> source) {
  if (!source) return;
  std::lock_guard lock(sourceMutex());
  sourceSlot() = std::move(source);
}

}  // namespace foundation
