#include "bridge_service/src/bridge_main.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/src/bridge_log.h"
#include "bridge_service/src/bridge_settings.h"
#include "bridge_service/src/https_server.h"
#include "bridge_service/src/self_cleanup.h"
#include "platform/win/src/named_mutex.h"

namespace bridge_service {

namespace {

std::atomic<bool> g_running{true};
// Guards g_activeServer so that the signal thread never stops a server that is being destroyed.
std::mutex g_activeServerMutex;
HttpsServer* g_activeServer = nullptr;
// Held until the process ends; the system releases it then.
platform::NamedMutex* g_instanceMutex = nullptr;

constexpr int kTicksPerCleanupCheck = 3000;  // 100 ms ticks: five minutes

void SetActiveServer(HttpsServer* server) {
  std::lock_guard<std::mutex> lock(g_activeServerMutex);
  g_activeServer = server;
}

// Clears the registration when RunServer leaves, also by an exception (a failed thread start), so
// that a late signal never reaches a destroyed server. Declared after the server it guards.
struct ActiveServerRegistration {
  explicit ActiveServerRegistration(HttpsServer* server) { SetActiveServer(server); }
  ~ActiveServerRegistration() { SetActiveServer(nullptr); }
  ActiveServerRegistration(const ActiveServerRegistration&) = delete;
  ActiveServerRegistration& operator=(const ActiveServerRegistration&) = delete;
};

// SIGINT and SIGTERM are blocked in this thread (and so in every thread started after it) and
// taken by one watcher thread, where stopping the server is ordinary code.
void InstallTerminationHandlers() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread([set] {
    while (true) {
      int sig = 0;
      if (sigwait(&set, &sig) == 0) HandleTerminationSignal(sig);
    }
  }).detach();
}

void PrintUsage(const char* program) {
  std::string text = "Tovra Bridge - Desktop Bridge Service\n\n";
  text += "Usage: ";
  text += program ? program : "";
  text += " [options]\n\n";
  text += "Options:\n";
  text += "  -p, --port PORT    Set listening port (default: 51551, range: 51551-51560)\n";
  text += "  -h, --help         Show this help message\n\n";
  text += "API Endpoints:\n";
  text += "  GET /health                          Health check\n";
  text += "  GET /tovra/desktop/can-open-url      Check if desktop app is available\n";
  text += "  GET /tovra/desktop/open-url          Open URL in desktop app\n";
  text += "  GET /shutdown                        Shutdown the bridge\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      return line;
    }
    if ((arg == "-p" || arg == "--port") && i + 1 < argc) {
      // strtoll: leading blanks and a sign, digits up to the first other character, none give 0;
      // the value is kept modulo 65536.
      long long value = std::strtoll(argv[++i], nullptr, 10);
      line.port = static_cast<uint16_t>(static_cast<unsigned long long>(value));
    }
  }
  return line;
}

void HandleTerminationSignal(int) {
  g_running.store(false);
  std::lock_guard<std::mutex> lock(g_activeServerMutex);
  if (g_activeServer) g_activeServer->Stop();
}

bool IsAnotherInstanceRunning() {
  if (g_instanceMutex) return false;
  auto mutex = std::make_unique<platform::NamedMutex>();
  switch (mutex->create(kSingleInstanceMutexName)) {
    case platform::NamedMutex::CreateResult::kAlreadyExists:
      return true;
    case platform::NamedMutex::CreateResult::kFailed:
      return false;
    case platform::NamedMutex::CreateResult::kCreated:
      g_instanceMutex = mutex.release();
      return false;
  }
  return false;
}

int RunServer(int argc, char** argv) {
  CommandLine line = ParseCommandLine(argc, argv);
  if (line.help) {
    PrintUsage(argc > 0 ? argv[0] : nullptr);
    return 0;
  }

  // The key moves from the settings into the server without a copy; the server wipes it once the
  // TLS context holds the key.
  BridgeSettings settings = LoadBridgeSettings();
  ServerConfig config;
  config.port = line.port;
  config.host = "127.0.0.1";
  config.auto_select_port = true;
  config.cert_path = settings.cert_path;
  config.key_base64 = std::move(settings.key_base64);
  config.allowed_origins = settings.allowed_origins;

  InstallTerminationHandlers();
  auto server = std::make_unique<HttpsServer>(std::move(config));
  {
    ActiveServerRegistration registration(server.get());
    if (!server->Start()) {
      WriteLog(LogLevel::Error, "Failed to start server");
      return 1;  // the registration is cleared before the server is destroyed
    }
    WriteLog(LogLevel::Info, "Running on port " + std::to_string(server->port()));

    int ticks = 0;
    while (g_running.load() && server->IsRunning()) {
      std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
      if (++ticks < kTicksPerCleanupCheck) continue;
      ticks = 0;
      if (ShouldPerformSelfCleanup()) {
        WriteLog(LogLevel::Info, "Self-cleanup condition met, performing cleanup");
        PerformSelfCleanup();
        break;
      }
    }
  }
  server.reset();
  return 0;
}

int RunBridge(int argc, char** argv) {
  WriteLog(LogLevel::Info, "Tovra Bridge starting, version: " + GetBridgeVersion());
  if (ShouldPerformSelfCleanup()) {
    PerformSelfCleanup();
    return 0;
  }
  if (IsAnotherInstanceRunning()) {
    WriteLog(LogLevel::Info, "Another instance already running, exiting");
    return 0;
  }
  return RunServer(argc, argv);
}

int BridgeMain(int argc, char** argv) {
  InitWinsock();  // a closed log or client pipe must not end the process with SIGPIPE
  try {
    return RunBridge(argc, argv);
  } catch (const std::exception& e) {
    WriteLog(LogLevel::Error, std::string("Uncaught exception during startup: ") + e.what());
  } catch (...) {
    WriteLog(LogLevel::Error, "Uncaught unknown exception during startup");
  }
  return 1;
}

}  // namespace bridge_service
