#include "platform/cef/src/cef_main.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "platform/cef/src/cef_task.h"

namespace cef {
namespace {

struct MainState {
  std::mutex mutex;
  bool initialized = false;
  int exitCode = 0;
  CefSettings settings;
  std::atomic<bool> loopRunning{false};
  std::atomic<bool> quitRequested{false};
  int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

MainState& mainState() {
  static MainState* s = new MainState();  // reachable from tasks that outlive static destruction
  return *s;
}

void initCommandLine(CefRefPtr<CefCommandLine> commandLine, const std::vector<std::string>& argv) {
  std::vector<const char*> raw;
  raw.reserve(argv.size());
  for (const std::string& a : argv) raw.push_back(a.c_str());
  commandLine->InitFromArgv(static_cast<int>(raw.size()), raw.data());
}

void registerSchemes(CefRefPtr<CefApp> application) {
  CefSchemeRegistrar registrar;
  application->OnRegisterCustomSchemes(&registrar);
}

}  // namespace

std::vector<std::string> processArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> argv;
  std::string arg;
  while (std::getline(in, arg, '\0')) argv.push_back(arg);
  return argv;
}

std::vector<std::string> mainArguments(const CefMainArgs& args) {
  if (args.argc <= 0 || !args.argv) return processArguments();
  std::vector<std::string> argv;
  for (int i = 0; i < args.argc; ++i) argv.emplace_back(args.argv[i] ? args.argv[i] : "");
  return argv;
}

std::string processTypeOf(const std::vector<std::string>& argv) {
  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
  initCommandLine(commandLine, argv);
  if (!commandLine->HasSwitch("type")) return "browser";
  return commandLine->GetSwitchValue("type").ToString();
}

bool isInitialized() {
  MainState& s = mainState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.initialized;
}

CefSettings initializedSettings() {
  MainState& s = mainState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.initialized ? s.settings : CefSettings();
}

void wakeMessageLoop() {
  uint64_t one = 1;
  ssize_t n = ::write(mainState().wakeFd, &one, sizeof(one));
  (void)n;  // a full counter already wakes the loop
}

}  // namespace cef

int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* /*windowsSandboxInfo*/) {
  std::vector<std::string> argv = cef::mainArguments(args);
  std::string type = cef::processTypeOf(argv);
  if (type == "browser" || type.empty()) return -1;

  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine();
  cef::initCommandLine(commandLine, argv);
  if (application) {
    application->OnBeforeCommandLineProcessing(CefString(type), commandLine);
    cef::registerSchemes(application);
    if (type == "renderer") {
      if (CefRefPtr<CefRenderProcessHandler> handler = application->GetRenderProcessHandler()) {
        handler->OnWebKitInitialized();
      }
    }
  }
  return CEF_RESULT_CODE_NORMAL_EXIT;
}

bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* /*windowsSandboxInfo*/) {
  cef::MainState& s = cef::mainState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.initialized) {
      s.exitCode = CEF_RESULT_CODE_ALREADY_INITIALIZED;
      return false;
    }
    s.initialized = true;
    s.exitCode = CEF_RESULT_CODE_NORMAL_EXIT;
    s.settings = settings;
  }
  std::string cachePath = settings.cache_path.ToString();
  if (!cachePath.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(cachePath, ec);
    if (ec) LOG(WARNING) << "Cannot create the cache directory " << cachePath << ": " << ec.message();
  }

  std::string logFile = settings.log_file.ToString();
  if (!cef::setLogDestination(logFile, settings.log_severity)) {
    LOG(WARNING) << "Cannot open the log file " << logFile << "; logging to standard error";
  }
  cef::TaskRunner& ui = cef::taskRunner(TID_UI);
  ui.bindToCurrentThread();
  ui.reopen();

  CefRefPtr<CefCommandLine> commandLine = CefCommandLine::GetGlobalCommandLine();
  if (!settings.command_line_args_disabled) {
    cef::initCommandLine(commandLine, cef::mainArguments(args));
  } else {
    commandLine->Reset();
  }
  if (application) {
    application->OnBeforeCommandLineProcessing(CefString(), commandLine);
    cef::registerSchemes(application);
    if (CefRefPtr<CefBrowserProcessHandler> handler = application->GetBrowserProcessHandler()) {
      handler->OnContextInitialized();
    }
  }
  return true;
}

void CefRunMessageLoop() {
  cef::MainState& s = cef::mainState();
  cef::TaskRunner& ui = cef::taskRunner(TID_UI);
  ui.bindToCurrentThread();
  s.quitRequested = false;
  s.loopRunning = true;
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  while (!s.quitRequested) {
    ui.runUntilIdle();
    if (s.quitRequested) break;
    int64_t elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last).count();
    if (elapsed > 0) {
      // Step to the next due task at most, so that a quit request ends the loop before the
      // tasks that fall due later.
      int64_t next = ui.nextDelayMs();
      int64_t step = next > 0 && next < elapsed ? next : elapsed;
      last += std::chrono::milliseconds(step);
      ui.advance(step);
      continue;  // what ran may have posted more work or asked to quit
    }
    int64_t next = ui.nextDelayMs();
    int timeout = kMessageLoopMaxSleepMs;
    if (next >= 0) timeout = static_cast<int>(std::min<int64_t>(next, timeout));
    if (timeout == 0) timeout = 1;  // due within this millisecond: wait for the clock to move
    pollfd wake{s.wakeFd, POLLIN, 0};
    if (::poll(&wake, 1, timeout) > 0) {
      uint64_t count = 0;
      ssize_t n = ::read(s.wakeFd, &count, sizeof(count));
      (void)n;
    }
  }
  s.loopRunning = false;
  s.quitRequested = false;
}

void CefQuitMessageLoop() {
  cef::MainState& s = cef::mainState();
  if (!s.loopRunning) return;
  s.quitRequested = true;
  cef::wakeMessageLoop();
}

void CefShutdown() {
  cef::MainState& s = cef::mainState();
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.initialized) return;
    s.initialized = false;
    s.settings = CefSettings();
  }
  cef::clearCustomSchemes();
  cef::resetLogDestination();
}

int CefGetExitCode() {
  cef::MainState& s = cef::mainState();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.exitCode;
}
