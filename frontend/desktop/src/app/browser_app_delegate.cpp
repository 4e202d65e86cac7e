#include "frontend/desktop/src/app/browser_app_delegate.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#include "frontend/desktop/src/app/app_config.h"
#include "platform/cef/src/cef_origin_whitelist.h"

// The performance access code is a setting of the build. It is compared, never logged.
#ifndef TOVRA_PERF_ACCESS_CODE
#define TOVRA_PERF_ACCESS_CODE "Hq7mRt2WpLc9NvXe4BsJd6GkYa8UfM3z"
#endif

namespace tovra {
namespace {

std::atomic<bool> gWebFallback{false};

bool isAsciiAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool accessCodeMatches(const std::string& code) {
  static constexpr std::string_view kCode = TOVRA_PERF_ACCESS_CODE;
  static_assert(kCode.size() == 32, "the performance access code has 32 characters");
  if (code.size() != 32) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < 32; ++i) {
    if (!isAsciiAlnum(code[i])) return false;
    diff |= static_cast<unsigned char>(code[i] ^ kCode[i]);
  }
  return diff == 0;
}

// Base-10 with an optional leading "-"; the whole text must be the number.
bool parsePort(const std::string& text, int64_t& out) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i == text.size()) return false;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > 1000000) value = 1000000;  // anything this large is out of range anyway
  }
  out = negative ? -value : value;
  return true;
}

}  // namespace

void setWebFallbackMode(bool on) {
  gWebFallback = on;
}
bool webFallbackMode() {
  return gWebFallback;
}

std::string disabledFeatures(bool webFallback) {
  return webFallback ? "LocalNetworkAccessChecks,UrgentPageDiscarding,UpdateIsMainFrameOriginRecentlyAccessed"
                     : "CrossOriginOpenerPolicy,CrossOriginEmbedderPolicy,LocalNetworkAccessChecks,"
                       "UrgentPageDiscarding,UpdateIsMainFrameOriginRecentlyAccessed";
}

const StartupOptions& BrowserAppDelegate::readStartupOptions(CefRefPtr<CefCommandLine> commandLine) {
  options_ = StartupOptions{};
  if (!commandLine) return options_;
  CefCommandLine::SwitchMap switches;
  commandLine->GetSwitches(switches);
  auto perf = switches.find(kEnablePerfSwitch);
  if (perf == switches.end() || perf->second.empty()) return options_;
  options_.perfRequested = true;

  // Take the code out of the environment at once so that no child process inherits it.
  std::string code;
  if (const char* value = std::getenv(kPerfAccessCodeEnv)) code = value;
  unsetenv(kPerfAccessCodeEnv);
  bool granted = accessCodeMatches(code);
  std::fill(code.begin(), code.end(), '\0');
  if (!granted) return options_;

  options_.remoteDebuggingPort = kDefaultDevToolsPort;
  auto port = switches.find(kRemoteDebuggingPortSwitch);
  if (port != switches.end() && !port->second.empty()) {
    int64_t value = 0;
    if (!parsePort(port->second.ToString(), value) || value < 1024 || value > 65535) {
      options_.remoteDebuggingPort = 0;
      return options_;
    }
    options_.remoteDebuggingPort = static_cast<int32_t>(value);
  }
  options_.perfTraceDir = perf->second.ToString();
  return options_;
}

void BrowserAppDelegate::onBeforeCommandLineProcessing(const std::string& processType,
                                                       CefRefPtr<CefCommandLine> commandLine) {
  if (!commandLine) return;
  if (processType.empty() && options_.perfTraceDir.empty()) {
    commandLine->RemoveSwitch(kRemoteDebuggingPortSwitch);
    commandLine->RemoveSwitch(kRemoteDebuggingPipeSwitch);
  }
  commandLine->AppendSwitch("use-mock-keychain");
  commandLine->AppendSwitchWithValue("disable-features", disabledFeatures(webFallbackMode()));
  commandLine->AppendSwitchWithValue("log-file-encoding", "utf-8");
}

void BrowserAppDelegate::onContextInitialized() {
  if (webFallbackMode()) return;
  CefAddCrossOriginWhitelistEntry(AppConfig::resourceOrigin(), "https", AppConfig::webHost(), false);
}

void BrowserAppDelegate::onBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {
  if (commandLine && !options_.perfTraceDir.empty())
    commandLine->AppendSwitchWithValue(kEnablePerfSwitch, options_.perfTraceDir);
}

std::string perfSummaryLine(const StartupOptions& options) {
  return std::string("[Perf] enabled=") + (options.perfTraceDir.empty() ? "0" : "1") +
         " cdp_port=" + std::to_string(options.remoteDebuggingPort) + " trace_dir=" + options.perfTraceDir;
}

}  // namespace tovra
