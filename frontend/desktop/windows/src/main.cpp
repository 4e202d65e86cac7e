// The program entry of Tovra in every process role: prepares the process, hands it to the CEF
// view layer, and in the browser process runs the main window until it quits.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "about_window.h"
#include "app/app_config.h"
#include "app/browser_app_delegate.h"
#include "app/deep_link.h"
#include "app/feature_flag_reader.h"
#include "app/file_storage_handler.h"
#include "app/key_value_file_store.h"
#include "app/sentry_wrapper.h"
#include "canvas_targets.h"
#include "cef_view/client/cef_view_client.h"
#include "cef_view/global/cef_context.h"
#include "cef_view/utils/win/path_util.h"
#include "command_line.h"
#include "environment_check.h"
#include "font_helper_launcher.h"
#include "frontend/desktop/updater/src/win/native_updater.h"
#include "in_process_renderer.h"
#include "main_window.h"
#include "mcp_server_launcher.h"
#include "minidump_uploader.h"
#include "perf/perf_trace.h"
#include "platform/cef/src/cef_command_line.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/cef_uri.h"
#include "platform/win/src/frame_sink.h"
#include "platform/win/src/notify_icon.h"
#include "platform/win/src/window_backend.h"
#include "png_frame_sink.h"
#include "render_process/renderer_app_delegate.h"
#include "scheme_registration.h"
#include "shared_texture_proxy_angle.h"
#include "shell_services.h"
#include "single_instance_guard.h"
#include "startup.h"
#include "tovra_web_view.h"
#include "ui_pump.h"
#include "view_controller.h"

namespace tovra {
namespace {

// Switches of the test harness: the virtual window backend with frames written as PNG files,
// an exit after so many frames, and another folder of front-end pages.
struct HarnessOptions {
  std::string headlessDir;
  int exitAfterFrames = -1;
  std::string webRoot;
};

// How long a headless run waits for its first composed frame: two seconds of the frame clock.
constexpr int kHeadlessFirstFrameGraceFrames = 125;

HarnessOptions harnessOptionsOf(const std::vector<std::string>& arguments) {
  HarnessOptions options;
  for (const std::string& a : arguments) {
    if (a.rfind("--headless=", 0) == 0) options.headlessDir = a.substr(11);
    if (a.rfind("--web-root=", 0) == 0) options.webRoot = a.substr(11);
    if (a.rfind("--exit-after-frames=", 0) == 0) {
      options.exitAfterFrames = static_cast<int>(std::strtol(a.c_str() + 20, nullptr, 10));
    }
  }
  return options;
}

class BrowserDelegate : public cefview::CefViewAppDelegateInterface {
 public:
  explicit BrowserDelegate(std::shared_ptr<BrowserAppDelegate> app) : app_(std::move(app)) {}
  void onBeforeCommandLineProcessing(const CefString& processType,
                                     CefRefPtr<CefCommandLine> commandLine) override {
    app_->onBeforeCommandLineProcessing(processType.ToString(), commandLine);
  }
  void onContextInitialized() override { app_->onContextInitialized(); }
  void onBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override {
    app_->onBeforeChildProcessLaunch(commandLine);
  }

 private:
  std::shared_ptr<BrowserAppDelegate> app_;
};

// Registers the program's scheme in every role.
class CommonDelegate : public cefview::CefViewAppDelegateInterface {
 public:
  void onRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override {
    if (registrar != nullptr) registerVelquinScheme(*registrar);
  }
};

// How the updater reaches the main window.
class UpdaterBinding : public UpdateListener {
 public:
  void bind(MainWindow* window) { window_ = window; }
  void onUpdateStateChanged() override {
    if (window_ != nullptr) window_->pushUpdateStatus();
  }
  void onShutdownRequested() override {
    if (window_ != nullptr) window_->requestQuit();
  }
  void onBeforeCriticalInstall() override { writeClearCacheMarker(); }

 private:
  MainWindow* window_ = nullptr;
};

std::string updateStatusFromUpdater() {
  bool critical = IsCriticalUpdate();
  int state = static_cast<int>(GetUpdateState());
  nlohmann::json toast = nlohmann::json::parse(GetUpdateToast(), nullptr, false);
  nlohmann::json status{
      {"ready", !critical && state == 3},     {"version", GetPendingVersion()},
      {"dismissed", IsReminderDismissed()},   {"updateState", critical ? 0 : state},
      {"autoInstall", IsAutoInstallOnExit()}, {"toast", toast.is_object() ? toast : nlohmann::json(nullptr)}};
  return status.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The program's own modules behind the services the windows call.
void installShellServices(ShellServices& services) {
  services.updateState = [] { return static_cast<int>(GetUpdateState()); };
  services.checkForUpdates = CheckForUpdates;
  services.installDownloadedUpdate = InstallUpdateNow;
  services.dismissUpdateReminder = DismissUpdateReminder;
  services.setAutoInstallOnExit = SetAutoInstallOnExit;
  services.updateStatusJson = updateStatusFromUpdater;
  services.runGpuCheck = [] {
    // The check itself runs in the browser process only.
    if (!isChildProcessCommandLine()) RunGpuCheck();
  };
  services.flushGpuCheckLog = FlushGpuCheckLog;
  services.isWindowedCompositionSupported = IsWindowedCompositionSupported;
  services.startMinidumpUploader = StartMinidumpUploader;
  services.launchFontHelper = [] { LaunchFontHelperAsync(); };
  services.launchMcpServer = [] { LaunchMcpServer(); };
  services.terminateMcpServers = TerminateMcpServers;
  services.trackPopupMenu = [](HWND owner, POINT screen, const std::vector<MenuItem>& items) -> unsigned {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return 0;
    for (const MenuItem& item : items) AppendMenuW(menu, MF_STRING, item.id, item.text);
    constexpr UINT kReturnCommand = 0x0100;
    constexpr UINT kRightAlign = 0x0008;
    BOOL chosen = TrackPopupMenu(menu, kReturnCommand | kRightAlign | TPM_RIGHTBUTTON, screen.x, screen.y, 0,
                                 owner, nullptr);
    DestroyMenu(menu);
    return static_cast<unsigned>(chosen);
  };
}

void postOpenUrl(MainWindow* window, const std::string& link) {
  CefPostTask(TID_UI, [window, link] { window->openUrl(link); });
}

int runApp() {
  const std::vector<std::string>& arguments = processArguments();
  HarnessOptions harness = harnessOptionsOf(arguments);

  // 2. The command line: its tail, the lowered tail for switch tests, and CEF's parsed form.
  std::string tail = commandLineTail();
  std::string lowered = lowerAscii(tail);
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  std::vector<const char*> argv;
  for (const std::string& a : arguments) argv.push_back(a.c_str());
  commandLine->InitFromArgv(static_cast<int>(argv.size()), argv.data());

  // 3, 4. Performance options and the link to open.
  auto browserApp = std::make_shared<BrowserAppDelegate>();
  StartupOptions perf = browserApp->readStartupOptions(commandLine);
  std::string openUrl = commandLine->GetSwitchValue("open-url").ToString();

  // 5. A restart waits for its predecessor.
  if (std::optional<uint32_t> parent = parentPidOf(tail)) waitForProcessExit(*parent, 10000);

  // 6, 7. Cache root and its clearing.
  std::string cacheRoot = AppConfig::dataRootDir();
  clearCacheIfRequested(lowered, cacheRoot);

  // 8. One instance per user.
  SingleInstanceGuard& guard = SingleInstanceGuard::instance();
  if (guard.acquire() == SingleInstanceGuard::kForwarded) return 0;

  // 9-11. Process-wide flags. The GPU check may turn the web fallback on as well.
  if (lowered.find("--web-fallback") != std::string::npos) g_webFallback = true;
  ShellServices& services = shellServices();
  installShellServices(services);
  if (services.runGpuCheck) services.runGpuCheck();
  if (g_webFallback) setWebFallbackMode(true);
  if (lowered.find("startup-pause") != std::string::npos) setStartupPause(true);

  // 12-17. Delegates and CEF settings.
  auto rendererDelegate = std::make_shared<RendererAppDelegate>();
  auto commonDelegate = std::make_shared<CommonDelegate>();
  auto browserDelegate = std::make_shared<BrowserDelegate>(browserApp);
  cefview::CefViewConfig config;
  config.multiThreadedMessageLoop = false;
  config.windowlessRenderingEnabled = true;
  config.backgroundColor = 0;
  config.noSandbox = true;
  config.remoteDebuggingPort = perf.remoteDebuggingPort > 0 ? perf.remoteDebuggingPort : 0;
  std::string version = AppConfig::appVersion();
  config.userAgent = userAgentFor(version);
  std::string locale = userLocaleName();
  config.locale = locale;
  config.acceptLanguageList = acceptLanguageFor(locale);
  cacheRoot = AppConfig::dataRootDir();
  if (!cacheRoot.empty()) {
    config.cachePath = cacheRoot + "/cache";
    config.logFile = cacheRoot + "/tovra.log";
    ::setenv(kDumpLocationEnv, (cacheRoot + "/sentry-renderer").c_str(), 1);
  }

  // 18. CEF in the process's role.
  int32_t result =
      cefview::CefContext::instance().initialize(config, browserDelegate, rendererDelegate, commonDelegate);
  if (result >= 0) return result;
  if (result == cefview::CefContext::kBrowserInitializeFailed) {
    // Without CEF there is nothing to show; end instead of running an empty loop forever.
    guard.release();
    return 1;
  }

  // 19-23. Crash reporting, diagnostics, the start-up line and performance mode.
  if (!cacheRoot.empty() && cefview::PathUtil::CreateDirectories(cacheRoot + "/sentry")) {
    SentryWrapper::instance().init(cacheRoot + "/sentry");
    SentryWrapper::instance().start();
  }
  if (services.startMinidumpUploader) services.startMinidumpUploader("unknown");
  if (services.flushGpuCheckLog) services.flushGpuCheckLog();
  LOG(INFO) << "[Startup] Tovra version=" << version << " env=" << AppConfig::environmentName()
            << " web_fallback=" << (webFallbackMode() ? 1 : 0);
  if (!perf.perfTraceDir.empty()) {
    PerfTrace::instance().start(perf.perfTraceDir, "browser");
  } else if (perf.perfRequested) {
    LOG(WARNING) << kPerfDeniedWarning;
  }
  LOG(INFO) << perfSummaryLine(perf);

  // 24, 25. Helper programs.
  if (services.launchFontHelper) services.launchFontHelper();
  if (services.launchMcpServer) services.launchMcpServer();
  std::thread([] { runStartupTask("bridge", launchBridgeIfNeeded); }).detach();

  // 26. The program's own pages.
  std::string webRoot = harness.webRoot.empty() ? AppConfig::webDistDir() : harness.webRoot;
  registerVelquinSchemeHandlers(webRoot);

  // The renderer of every page runs in this process, served from the UI loop.
  auto renderer = std::make_unique<InProcessRenderer>();
  // A page's canvas announcement opens only a texture the shared-texture registry lists for the
  // announcing browser and its renderer's process.
  struct SharedTextureHandles : CanvasHandleRegistry {
    bool isRendererHandle(int32_t browserId, uint64_t handle, int32_t pid) const override {
      return pid > 0 && sharedCanvasListedFor(handle, static_cast<uint32_t>(pid), browserId);
    }
  };
  setCanvasHandleRegistry(std::make_shared<SharedTextureHandles>());

  // Page views over the view layer's web view; the shutdown waits for their browsers.
  setTabViewFactory([](ViewController* owner, const TabViewConfig& config, bool needStartupDialog,
                       bool deferCreate) -> std::shared_ptr<TabView> {
    HWND parent = owner != nullptr ? owner->mainWindow() : nullptr;
    return std::make_shared<TovraTabView>(
        std::make_shared<TovraWebView>(config, parent, owner, needStartupDialog, deferCreate));
  });
  setOpenBrowserCounter([] { return static_cast<int>(cefview::CefViewClient::liveBrowserCount()); });

  // 27. The main window where it was last: on the display when there is one, unless the run is
  // headless.
  if (harness.headlessDir.empty()) platform::selectWindowBackend();

  auto mainWindow = std::make_unique<MainWindow>();
  mainWindow->create(initialPlacement(loadWindowState()));
  MainWindow* window = mainWindow.get();

  // 28-30. Links: the "open-url" switch, forwarded command lines, a link on the command line.
  if (!openUrl.empty()) {
    postOpenUrl(window, "velquin://open?url=" + CefURIEncode(CefString(openUrl), false).ToString());
  }
  guard.setCommandLineHandler(makeForwardedCommandLineHandler(
      [window]() -> OpenLinkTarget { return [window](const std::string& link) { window->openUrl(link); }; }));
  std::string ownLink = DeepLink::extractFromCommandLine(tail);
  if (!ownLink.empty()) postOpenUrl(window, ownLink);

  // 31. The updater, outside performance mode.
  bool updater = perf.perfTraceDir.empty();
  static UpdaterBinding updaterBinding;
  if (updater) {
    updaterBinding.bind(window);
    SetUpdateListener(&updaterBinding);
    InitNativeUpdater(window->nativeHandle());
    SetUpdateGate([](const std::string& flag) { return FeatureFlagReader::isEnabled(flag, true); });
    CheckForUpdates(false);
  }

  // 32. The loop, with the window layer, the instance socket and the frame clock served from it.
  addUiPoller([&guard] { guard.poll(); });
  addUiPoller([r = renderer.get()] { r->pump(); });
  std::shared_ptr<PngFrameSink> frames;
  if (!harness.headlessDir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(harness.headlessDir, ec);
    frames = std::make_shared<PngFrameSink>(harness.headlessDir);
    frames->watch(window->nativeHandle());
    platform::setFrameSink(frames);
  }
  int exitAfter = harness.exitAfterFrames;
  if (frames && exitAfter >= 0) {
    frames->setOnFrame([window, exitAfter](int count) {
      if (count == exitAfter) window->requestQuit();
    });
  }
  // Frames are counted on the frame clock as well, so that a run in which nothing composes the
  // window still ends: after the requested number of frames, or, while frames are written, once
  // the first ones have had time to arrive; and a window that stops composing (nothing on it
  // changes any more) ends the run once no new frame came for as long.
  setFrameTicker([window, exitAfter, frames, lastWritten = 0, lastChange = 0](int frame) mutable {
    if (exitAfter < 0 || frame + 1 < exitAfter) return;
    int written = frames ? frames->framesWritten() : 0;
    if (written != lastWritten) {
      lastWritten = written;
      lastChange = frame;
    }
    bool composing = written > 0;
    if (!composing && (!frames || frame + 1 >= kHeadlessFirstFrameGraceFrames)) window->requestQuit();
    if (composing && frame - lastChange >= kHeadlessFirstFrameGraceFrames) {
      LOG(INFO) << "[Headless] no new frame for " << kHeadlessFirstFrameGraceFrames << " frame ticks after "
                << written << " frame(s); quitting";
      window->requestQuit();
    }
  });
  startUiPump();
  cefview::CefContext::instance().runMessageLoop();
  stopUiPump();

  // 33-42. Shutdown.
  if (services.terminateMcpServers) services.terminateMcpServers();
  if (updater) {
    InstallUpdateOnExit();
    CleanupNativeUpdater();
    SetUpdateListener(nullptr);
    updaterBinding.bind(nullptr);
  }
  KeyValueFileStore::instance().flush();
  FileStorageHandler::instance().clear();
  PerfTrace::instance().flush();
  renderer.reset();
  cefview::CefContext::instance().shutdown();
  guard.release();
  mainWindow.reset();
  return 0;
}

}  // namespace
}  // namespace tovra

int main(int argc, char** argv) {
  tovra::setProcessArguments(std::vector<std::string>(argv, argv + argc));
  try {
    return tovra::runApp();
  } catch (const std::exception& e) {
    LOG(ERROR) << "[Fatal] Uncaught exception during startup: " << e.what();
  } catch (...) {
    LOG(ERROR) << "[Fatal] Uncaught unknown exception during startup";
  }
  return 1;
}
