#include "platform/winsparkle/src/winsparkle.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include "platform/win/src/executable_path.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/version_resource.h"
#include "platform/winsparkle/src/appcast.h"
#include "platform/winsparkle/src/update_fetcher.h"
#include "platform/winsparkle/src/update_signature.h"

extern char** environ;

namespace {

using winsparkle::AppcastUpdate;

enum class Job { kCheck, kDownload };

struct Callbacks {
  win_sparkle_shutdown_request_callback_t shutdownRequest = nullptr;
  win_sparkle_can_shutdown_callback_t canShutdown = nullptr;
  win_sparkle_update_found_with_info_callback_t updateFound = nullptr;
  win_sparkle_download_progress_callback_t progress = nullptr;
  win_sparkle_download_finished_callback_t downloadFinished = nullptr;
  win_sparkle_error_with_message_callback_t errorWithMessage = nullptr;
  win_sparkle_error_callback_t error = nullptr;
  win_sparkle_no_update_found_callback_t noUpdateFound = nullptr;
  win_sparkle_did_not_find_update_callback_t didNotFind = nullptr;
};

struct Downloaded {
  std::string path;
  std::array<uint8_t, winsparkle::kSignatureSize> signature{};
};

struct State {
  std::mutex mutex;
  std::condition_variable wake;
  Callbacks callbacks;
  std::string appcastUrl;
  std::optional<winsparkle::PublicKey> publicKey;
  bool automatic = false;
  int intervalSeconds = 3600;
  bool running = false;
  std::atomic<bool> stop{false};
  std::thread worker;
  std::deque<Job> jobs;
  // Only the worker replaces it; its strings back win_sparkle_get_found_update_custom_field.
  std::shared_ptr<const AppcastUpdate> found;
  std::optional<Downloaded> downloaded;
  std::deque<std::string> keptPaths;  // backs win_sparkle_get_downloaded_update_path
  unsigned copies = 0;
};

State& state() {
  static State* s = new State;
  return *s;
}

Callbacks callbacks() {
  std::lock_guard lock(state().mutex);
  return state().callbacks;
}

void reportError(const std::string& message) {
  Callbacks c = callbacks();
  if (c.errorWithMessage) {
    c.errorWithMessage(message.c_str());
  } else if (c.error) {
    c.error();
  }
}

// The private folder of downloads and installer copies (0700, a real directory of ours).
std::string privateFolder() {
  std::string base = platform::platformStateFolder();
  if (base.empty()) return {};
  std::string folder = base + "/winsparkle";
  mkdir(folder.c_str(), 0700);
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return {};
  if ((st.st_mode & 077) != 0 && chmod(folder.c_str(), 0700) != 0) return {};
  return folder;
}

bool writePrivateFile(const std::string& path, const std::string& bytes, mode_t mode, bool exclusive) {
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(fd);
      unlink(path.c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  bool ok = fchmod(fd, mode) == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  if (!ok) unlink(path.c_str());
  return ok;
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[1 << 16];
  while (true) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

std::string safeName(const std::string& version) {
  std::string name;
  for (char c : version) {
    bool plain =
        (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-';
    name += plain ? c : '_';
  }
  return name.substr(0, 64);
}

void runCheck() {
  std::string url;
  {
    std::lock_guard lock(state().mutex);
    url = state().appcastUrl;
  }
  if (url.empty()) {
    reportError("no appcast URL is set");
    return;
  }
  std::string body;
  bool tooLarge = false;
  winsparkle::FetchHandlers handlers;
  handlers.onData = [&](const char* data, size_t length) {
    if (body.size() + length > winsparkle::kMaxAppcastBytes) {
      tooLarge = true;
      return false;
    }
    body.append(data, length);
    return true;
  };
  winsparkle::FetchResult fetched = winsparkle::fetchUrl(url, handlers, state().stop);
  if (state().stop) return;
  if (!fetched.ok) {
    reportError(tooLarge ? "appcast too large" : fetched.error);
    return;
  }
  std::string why;
  auto appcast = winsparkle::parseAppcast(body, &why);
  if (!appcast) {
    reportError(why);
    return;
  }
  std::string local = platform::fileProductVersion(platform::currentExecutablePath());
  const AppcastUpdate* chosen = winsparkle::selectUpdate(*appcast, local);
  Callbacks c = callbacks();
  if (!chosen) {
    if (c.noUpdateFound) {
      c.noUpdateFound();
    } else if (c.didNotFind) {
      c.didNotFind();
    }
    return;
  }
  auto found = std::make_shared<const AppcastUpdate>(*chosen);
  {
    std::lock_guard lock(state().mutex);
    state().found = found;
  }
  if (c.updateFound) {
    win_sparkle_update_info_t info{found->version.c_str(), found->critical ? 1 : 0,
                                   found->minimumVersion.empty() ? nullptr : found->minimumVersion.c_str()};
    c.updateFound(&info);
  }
}

void runDownload() {
  std::shared_ptr<const AppcastUpdate> found;
  std::optional<winsparkle::PublicKey> key;
  {
    std::lock_guard lock(state().mutex);
    found = state().found;
    key = state().publicKey;
  }
  if (!found) {
    reportError("no update to download");
    return;
  }
  if (!key) {
    reportError("no valid public key to check the update with");
    return;
  }
  const uint64_t expected = found->enclosure.length;
  std::string body;
  bool tooLong = false;
  Callbacks c = callbacks();
  winsparkle::FetchHandlers handlers;
  handlers.onData = [&](const char* data, size_t length) {
    if (expected && body.size() + length > expected) {
      tooLong = true;
      return false;
    }
    body.append(data, length);
    return true;
  };
  handlers.onProgress = [&](int64_t current, int64_t total) {
    uint64_t all = expected ? expected : (total > 0 ? static_cast<uint64_t>(total) : 0);
    if (c.progress && current >= 0) c.progress(static_cast<uint64_t>(current), all);
  };
  winsparkle::FetchResult fetched = winsparkle::fetchUrl(found->enclosure.url, handlers, state().stop);
  if (state().stop) return;
  if (!fetched.ok) {
    reportError(tooLong ? "the update is longer than the appcast says" : fetched.error);
    return;
  }
  if (expected && body.size() != expected) {
    reportError("the update is shorter than the appcast says");
    return;
  }
  if (!winsparkle::verifySignature(*key, body, found->enclosure.signature)) {
    reportError("the update's signature does not match");
    return;
  }
  std::string folder = privateFolder();
  if (folder.empty()) {
    reportError("no folder to keep the update in");
    return;
  }
  std::string path = folder + "/update-" + safeName(found->version);
  std::string temp = path + ".part";
  unlink(temp.c_str());
  if (!writePrivateFile(temp, body, 0600, true) || rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    reportError("the update could not be saved");
    return;
  }
  {
    std::lock_guard lock(state().mutex);
    state().downloaded = Downloaded{path, found->enclosure.signature};
  }
  if (c.downloadFinished) c.downloadFinished();
}

void workerLoop() {
  State& s = state();
  using Clock = std::chrono::steady_clock;
  auto nextAutomatic = Clock::now() + std::chrono::seconds(s.intervalSeconds);
  while (true) {
    Job job;
    {
      std::unique_lock lock(s.mutex);
      while (!s.stop && s.jobs.empty()) {
        if (s.automatic && s.intervalSeconds > 0) {
          if (s.wake.wait_until(lock, nextAutomatic) == std::cv_status::timeout && s.jobs.empty()) {
            s.jobs.push_back(Job::kCheck);
            nextAutomatic = Clock::now() + std::chrono::seconds(s.intervalSeconds);
          }
        } else {
          s.wake.wait(lock);
        }
      }
      if (s.stop) return;
      job = s.jobs.front();
      s.jobs.pop_front();
    }
    if (job == Job::kCheck) {
      runCheck();
    } else {
      runDownload();
    }
  }
}

void queueJob(Job job) {
  State& s = state();
  {
    std::lock_guard lock(s.mutex);
    if (!s.running) return;
    for (Job queued : s.jobs) {
      if (queued == job) return;
    }
    s.jobs.push_back(job);
  }
  s.wake.notify_all();
}

}  // namespace

int win_sparkle_set_eddsa_public_key(const char* base64) {
  auto key = base64 ? winsparkle::decodePublicKey(base64) : std::nullopt;
  std::lock_guard lock(state().mutex);
  state().publicKey = key;
  return key ? 1 : 0;
}

void win_sparkle_set_appcast_url(const char* url) {
  std::lock_guard lock(state().mutex);
  state().appcastUrl = url ? url : "";
}

#define TOVRA_WINSPARKLE_SETTER(function, type, member) \
  void function(type callback) {                        \
    std::lock_guard lock(state().mutex);                \
    state().callbacks.member = callback;                \
  }
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_shutdown_request_callback, win_sparkle_shutdown_request_callback_t,
                        shutdownRequest)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_can_shutdown_callback, win_sparkle_can_shutdown_callback_t,
                        canShutdown)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_update_found_with_info_callback,
                        win_sparkle_update_found_with_info_callback_t, updateFound)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_download_progress_callback, win_sparkle_download_progress_callback_t,
                        progress)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_download_finished_callback, win_sparkle_download_finished_callback_t,
                        downloadFinished)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_error_with_message_callback,
                        win_sparkle_error_with_message_callback_t, errorWithMessage)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_error_callback, win_sparkle_error_callback_t, error)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_no_update_found_callback, win_sparkle_no_update_found_callback_t,
                        noUpdateFound)
TOVRA_WINSPARKLE_SETTER(win_sparkle_set_did_not_find_update_callback,
                        win_sparkle_did_not_find_update_callback_t, didNotFind)
#undef TOVRA_WINSPARKLE_SETTER

void win_sparkle_set_automatic_check_for_updates(int enabled) {
  {
    std::lock_guard lock(state().mutex);
    state().automatic = enabled != 0;
  }
  state().wake.notify_all();
}

void win_sparkle_set_update_check_interval(int seconds) {
  std::lock_guard lock(state().mutex);
  state().intervalSeconds = seconds;
}

void win_sparkle_init() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (s.running) return;
  s.stop = false;
  s.running = true;
  s.worker = std::thread(workerLoop);
}

void win_sparkle_check_update_without_ui() {
  queueJob(Job::kCheck);
}

const char* win_sparkle_get_found_update_custom_field(const char* name) {
  if (!name) return nullptr;
  std::lock_guard lock(state().mutex);
  if (!state().found) return nullptr;
  auto it = state().found->fields.find(name);
  return it == state().found->fields.end() ? nullptr : it->second.c_str();
}

void win_sparkle_download_update() {
  queueJob(Job::kDownload);
}

const char* win_sparkle_get_downloaded_update_path() {
  State& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.downloaded) return nullptr;
  struct stat st {};
  if (lstat(s.downloaded->path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  if (s.keptPaths.empty() || s.keptPaths.back() != s.downloaded->path)
    s.keptPaths.push_back(s.downloaded->path);
  return s.keptPaths.back().c_str();
}

int win_sparkle_install_update() {
  State& s = state();
  std::optional<Downloaded> downloaded;
  std::optional<winsparkle::PublicKey> key;
  unsigned copyNumber = 0;
  {
    std::lock_guard lock(s.mutex);
    downloaded = s.downloaded;
    key = s.publicKey;
    copyNumber = ++s.copies;
  }
  if (!downloaded) return 0;
  auto bytes = readFile(downloaded->path);
  if (!bytes) return 0;
  if (!key || !winsparkle::verifySignature(*key, *bytes, downloaded->signature)) return -1;
  std::string folder = privateFolder();
  if (folder.empty()) return -2;
  std::string copy = folder + "/run-" + std::to_string(getpid()) + "-" + std::to_string(copyNumber);
  unlink(copy.c_str());
  if (!writePrivateFile(copy, *bytes, 0700, true)) return -2;
  pid_t pid = 0;
  char* argv[] = {copy.data(), nullptr};
  int rc = 0;
  // A descriptor of the copy that another thread's child briefly inherited makes exec report
  // "text file busy"; that passes.
  for (int attempt = 0; attempt < 50; ++attempt) {
    rc = posix_spawn(&pid, copy.c_str(), nullptr, nullptr, argv, environ);
    if (rc != ETXTBSY) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (rc != 0) {
    unlink(copy.c_str());
    return -3;
  }
  std::thread([pid, copy] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    unlink(copy.c_str());
  }).detach();
  Callbacks c = callbacks();
  if (c.shutdownRequest && (!c.canShutdown || c.canShutdown())) c.shutdownRequest();
  return 1;
}

void win_sparkle_cleanup() {
  State& s = state();
  std::thread worker;
  {
    std::lock_guard lock(s.mutex);
    if (s.running) {
      s.stop = true;
      worker = std::move(s.worker);
    }
  }
  s.wake.notify_all();
  winsparkle::wakeFetches();
  if (worker.joinable()) worker.join();
  std::lock_guard lock(s.mutex);
  s.running = false;
  s.jobs.clear();
  s.callbacks = Callbacks{};
  s.appcastUrl.clear();
  s.publicKey.reset();
  s.automatic = false;
  s.intervalSeconds = 3600;
  s.found.reset();
  s.downloaded.reset();
  s.keptPaths.clear();
}
