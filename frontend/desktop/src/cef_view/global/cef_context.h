#pragma once
// The process-wide start of CEF in whichever role the process has, the browser process's
// message loop and CEF's shutdown.

#include <cstdint>
#include <memory>
#include <string>

#include "cef_view/global/cef_view_app_delegate_interface.h"

namespace cefview {

struct CefViewConfig {
  bool multiThreadedMessageLoop = false;
  bool windowlessRenderingEnabled = true;
  uint32_t backgroundColor = 0xFFFFFFFF;
  std::string cachePath;
  std::string resourcesDirPath;
  std::string localesDirPath;
  std::string locale;
  // Kept for the caller; not given to CEF.
  std::string acceptLanguageList;
  std::string cookieableSchemesList = "http,https";
  std::string userAgentProduct;
  std::string userAgent;
  int32_t remoteDebuggingPort = 0;
  std::string logFile;
  bool noSandbox = true;
};

class CefContext {
 public:
  // Results of initialize() besides a finished sub-process's exit code (0 or more).
  static constexpr int32_t kBrowserInitialized = -1;
  static constexpr int32_t kBrowserInitializeFailed = -2;

  static CefContext& instance();
  // The role of the running process: the "type" switch's value, "browser" without one.
  static std::string processType();

  int32_t initialize(const CefViewConfig& config,
                     std::shared_ptr<CefViewAppDelegateInterface> browserDelegate,
                     std::shared_ptr<CefViewAppDelegateInterface> rendererDelegate,
                     std::shared_ptr<CefViewAppDelegateInterface> commonDelegate);
  void runMessageLoop();
  void quitMessageLoop();
  void shutdown();

  const CefViewConfig& config() const { return config_; }
  bool messageLoopRunning() const { return messageLoopRunning_; }

 private:
  CefContext() = default;

  CefViewConfig config_;
  bool messageLoopRunning_ = false;
};

}  // namespace cefview
