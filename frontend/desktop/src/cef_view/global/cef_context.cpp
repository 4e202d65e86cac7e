#include "cef_view/global/cef_context.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "cef_view/global/cef_view_app.h"
#include "cef_view/utils/win/path_util.h"
#include "platform/cef/src/cef_main.h"

namespace cefview {
namespace {

// Moves a previous log file aside so that CEF starts a new one.
void rotateLogFile(const std::string& logPath) {
  std::filesystem::path path(logPath);
  std::error_code ec;
  std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::is_regular_file(status)) return;
  std::filesystem::path old(logPath + ".old");
  std::filesystem::remove(old, ec);
  std::filesystem::rename(path, old, ec);
  if (ec) LOG(ERROR) << "Failed to rotate previous log file: " << logPath;
}

CefSettings makeSettings(const CefViewConfig& config) {
  CefSettings settings;
  settings.no_sandbox = config.noSandbox;
  settings.multi_threaded_message_loop = config.multiThreadedMessageLoop;
  settings.windowless_rendering_enabled = config.windowlessRenderingEnabled;
  settings.background_color = config.backgroundColor;
  settings.log_severity = LOGSEVERITY_INFO;
  settings.remote_debugging_port = config.remoteDebuggingPort;
  settings.cookieable_schemes_list = CefString(config.cookieableSchemesList);
  if (!config.resourcesDirPath.empty()) settings.resources_dir_path = CefString(config.resourcesDirPath);
  if (!config.localesDirPath.empty()) settings.locales_dir_path = CefString(config.localesDirPath);
  if (!config.locale.empty()) settings.locale = CefString(config.locale);
  if (!config.userAgent.empty()) {
    settings.user_agent = CefString(config.userAgent);
  } else if (!config.userAgentProduct.empty()) {
    settings.user_agent_product = CefString(config.userAgentProduct);
  }

  const std::string sep = kPathSeparator;
  std::string workingDirectory;
  bool queriedWorkingDirectory = false;
  std::string cachePath = config.cachePath;
  if (cachePath.empty()) {
    workingDirectory = PathUtil::GetWorkingDirectory();
    queriedWorkingDirectory = true;
    cachePath = workingDirectory + sep + "cache";
  }
  settings.cache_path = CefString(cachePath);

  std::string logPath = config.logFile;
  if (logPath.empty()) {
    std::string base =
        queriedWorkingDirectory && !workingDirectory.empty() ? workingDirectory : config.cachePath;
    logPath = base + sep + "cef.log";
  }
  rotateLogFile(logPath);
  settings.log_file = CefString(logPath);
  return settings;
}

}  // namespace

CefContext& CefContext::instance() {
  static CefContext* context = new CefContext();  // lives to the end of the process
  return *context;
}

std::string CefContext::processType() {
  return cef::processTypeOf(cef::processArguments());
}

int32_t CefContext::initialize(const CefViewConfig& config,
                               std::shared_ptr<CefViewAppDelegateInterface> browserDelegate,
                               std::shared_ptr<CefViewAppDelegateInterface> rendererDelegate,
                               std::shared_ptr<CefViewAppDelegateInterface> commonDelegate) {
  config_ = config;
  CefMainArgs mainArgs;  // the process's own command line
  std::string role = processType();
  CefRefPtr<CefViewApp> app;
  if (role == "renderer") {
    app = new CefViewApp(std::move(rendererDelegate));
  } else if (role == "browser") {
    app = new CefViewApp(std::move(browserDelegate));
  } else {
    app = new CefViewApp();
  }
  app->addDelegate(std::move(commonDelegate));

  int exitCode = CefExecuteProcess(mainArgs, app, nullptr);
  if (exitCode >= 0) return exitCode;

  CefSettings settings = makeSettings(config_);
  if (!CefInitialize(mainArgs, settings, app, nullptr)) {
    LOG(ERROR) << "CefInitialize failed! exitCode=" << CefGetExitCode();
    return kBrowserInitializeFailed;
  }
  LOG(INFO) << "CefView initialized successfully";
  return kBrowserInitialized;
}

void CefContext::runMessageLoop() {
  if (config_.multiThreadedMessageLoop) return;
  messageLoopRunning_ = true;
  CefRunMessageLoop();
  messageLoopRunning_ = false;
}

void CefContext::quitMessageLoop() {
  if (config_.multiThreadedMessageLoop || !messageLoopRunning_) return;
  CefQuitMessageLoop();
}

void CefContext::shutdown() {
  CefShutdown();
}

}  // namespace cefview
