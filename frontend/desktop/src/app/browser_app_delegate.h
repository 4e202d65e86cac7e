#pragma once
// The browser process's part of the application object: the start-up options (the performance
// mode and its DevTools port) and the Chromium switches it adds to its own and its children's
// command lines.

#include <cstdint>
#include <string>

#include "platform/cef/src/cef_command_line.h"

namespace tovra {

// Switches that the browser process reads and writes.
inline constexpr const char* kEnablePerfSwitch = "enable-perf";
inline constexpr const char* kRemoteDebuggingPortSwitch = "remote-debugging-port";
inline constexpr const char* kRemoteDebuggingPipeSwitch = "remote-debugging-pipe";
inline constexpr const char* kPerfAccessCodeEnv = "TOVRA_PERF_DEBUG_TOKEN";
inline constexpr int32_t kDefaultDevToolsPort = 19500;

// Set by the start-up code from "--web-fallback".
void setWebFallbackMode(bool on);
bool webFallbackMode();

// The value of "disable-features" for the given web-fallback mode.
std::string disabledFeatures(bool webFallback);

struct StartupOptions {
  std::string perfTraceDir;  // non-empty exactly when the performance mode is granted
  int32_t remoteDebuggingPort = 0;
  bool perfRequested = false;
};

class BrowserAppDelegate {
 public:
  virtual ~BrowserAppDelegate() = default;

  // Resets and fills the options from the browser's command line. Called once before CEF starts.
  const StartupOptions& readStartupOptions(CefRefPtr<CefCommandLine> commandLine);
  const StartupOptions& startupOptions() const { return options_; }

  virtual void onBeforeCommandLineProcessing(const std::string& processType,
                                             CefRefPtr<CefCommandLine> commandLine);
  virtual void onRegisterCustomSchemes() {}
  virtual void onContextInitialized();
  virtual void onBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine);

 private:
  StartupOptions options_;
};

// The warning that the start-up code logs when a requested performance mode was denied, and its
// summary line.
inline constexpr const char* kPerfDeniedWarning =
    "[Perf] request denied: token missing/mismatched, disabled build or invalid perf options";
std::string perfSummaryLine(const StartupOptions& options);

}  // namespace tovra
