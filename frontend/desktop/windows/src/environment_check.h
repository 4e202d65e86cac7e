#pragma once
// Whether this machine can carry the native canvas path. The GPU check runs once at start-up and
// proves the path the canvas uses: a 2048 x 2048 BGRA texture made on one EGL context of the
// surfaceless display, shared as an EGLImage and opened on a second context, with an EGL fence
// between them. When it fails the web fallback goes on. The windowed composition check tells the
// tab controller whether the windowed presenter can be used.

#include <cstdint>
#include <functional>
#include <string>

namespace tovra {

enum class CheckCode : uint32_t {
  kOk = 0,
  kNoD3D11 = 1,       // no GPU device (display, configuration or context)
  kNoSharedTex = 2,   // the shared texture or its EGLImage could not be made
  kAngleInterop = 3,  // the second context could not open the shared texture
  kTimeout = 4,
  kCrashed = 5,
};

struct CheckResult {
  CheckCode code = CheckCode::kOk;
  int32_t hr = 0;  // EGL error code or fixed HRESULT of the failing step
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
};

// The process-wide flags; written on the start-up thread before their readers start.
extern bool g_webFallback;
extern std::string g_gpuCheckSummary;
extern bool g_gpuCheckFailed;

const char* checkCodeName(uint32_t code);

// Always true; blocks until the probe gave its verdict (at most 5 s: an overrunning probe is
// left to finish on its own detached thread and its late result is discarded).
bool RunGpuCheck();
void FlushGpuCheckLog();
bool IsWindowedCompositionSupported();

// The probe itself (worker thread).
CheckResult ProbeGpuInterop();

// RunGpuCheck over a given command line and probe; the probe runs on its own thread.
bool RunGpuCheckWith(const std::string& commandLine, const std::function<CheckResult()>& probe,
                     int64_t verdictTimeoutMs = 5000);

// The process command line as one text (arguments joined with blanks), from /proc/self/cmdline.
std::string processCommandLine();

}  // namespace tovra
