#include "startup.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "app/app_config.h"
#include "cef_view/utils/win/path_util.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/named_mutex.h"
#include "process_launch.h"

namespace tovra {

std::optional<uint32_t> parentPidOf(const std::string& tail) {
  std::string lowered = tail;
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static const std::string kSwitch = "--parent-pid=";
  size_t at = lowered.find(kSwitch);
  if (at == std::string::npos) return std::nullopt;
  size_t i = at + kSwitch.size();
  while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t' || tail[i] == '\n' || tail[i] == '\r' ||
                             tail[i] == '\v' || tail[i] == '\f')) {
    ++i;
  }
  if (i < tail.size() && tail[i] == '+') ++i;
  if (i >= tail.size() || tail[i] < '0' || tail[i] > '9')
    throw std::invalid_argument("invalid stoul argument");
  uint64_t value = 0;
  for (; i < tail.size() && tail[i] >= '0' && tail[i] <= '9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(tail[i] - '0');
    if (value > 0xFFFFFFFFull) throw std::out_of_range("stoul argument out of range");
  }
  return static_cast<uint32_t>(value);
}

bool waitForProcessExit(uint32_t pid, int timeoutMs) {
  if (pid == 0) return false;
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int ready = 0;
  while (true) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) break;
    ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready >= 0 || errno != EINTR) break;
  }
  ::close(fd);
  return ready > 0;
}

bool clearCacheRoot(const std::string& cacheRoot) {
  if (cacheRoot.empty()) return false;
  std::error_code ec;
  std::filesystem::remove_all(std::filesystem::path(cacheRoot), ec);
  if (ec) {
    LOG(ERROR) << "[Startup] Failed to clear cache, error=" << ec.value() << " path=" << cacheRoot;
    return false;
  }
  return true;
}

bool clearCacheIfRequested(const std::string& loweredTail, const std::string& cacheRoot) {
  bool clear = loweredTail.find("--clear-cache") != std::string::npos;
  if (!clear && !cacheRoot.empty()) {
    std::string marker = cacheRoot + "/clear_cache_on_launch";
    if (cefview::PathUtil::Exists(marker)) {
      cefview::PathUtil::Remove(marker);
      clear = true;
    }
  }
  if (!clear || cacheRoot.empty()) return false;
  clearCacheRoot(cacheRoot);
  return true;
}

void writeClearCacheMarker() {
  std::string root = AppConfig::dataRootDir();
  if (root.empty()) return;
  std::ofstream marker(root + "/clear_cache_on_launch", std::ios::trunc);
}

std::string userAgentFor(const std::string& version) {
  return "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/144.0.0.0 "
         "Safari/537.36 TovraDesktop/" +
         version;
}

std::string acceptLanguageFor(const std::string& locale) {
  if (locale.empty()) return {};
  if (locale.size() >= 2 && locale.compare(0, 2, "en") == 0) return locale;
  return locale + ",en-US;q=0.9,en;q=0.8";
}

std::string userLocaleName() {
  const char* names[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string locale = value;
    size_t cut = locale.find_first_of(".@");
    if (cut != std::string::npos) locale.resize(cut);
    if (locale == "C" || locale == "POSIX" || locale.empty()) return {};
    for (char& c : locale) {
      if (c == '_') c = '-';
    }
    return locale;
  }
  return {};
}

void launchBridgeIfNeeded() {
  if (platform::NamedMutex::exists(kBridgeMutexName)) return;
  std::string dir = cefview::PathUtil::GetAppDirectory();
  if (dir.empty()) {
    LOG(ERROR) << "[Bridge] Failed to resolve app directory";
    return;
  }
  std::string path = dir + "/bridge/TovraBridge";
  if (!cefview::PathUtil::Exists(path)) {
    LOG(ERROR) << "[Bridge] Binary missing or inaccessible: " << path;
    return;
  }
  if (spawnDetached(path, {}) < 0) LOG(ERROR) << "[Bridge] Failed to start bridge, error=" << errno;
}

void runStartupTask(const std::string& name, const std::function<void()>& task) {
  try {
    task();
  } catch (const std::exception& e) {
    LOG(ERROR) << "[Startup] " << name << " failed: " << e.what();
  } catch (...) {
    LOG(ERROR) << "[Startup] " << name << " failed: unknown exception";
  }
}

}  // namespace tovra
