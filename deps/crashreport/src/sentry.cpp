#include "deps/crashreport/src/sentry.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "nlohmann/json.hpp"

struct sentry_options_s {
  std::string dsn, release, databasePath;
  int debug = 0;
  int waitForUpload = 0;
};

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct State {
  std::mutex mutex;
  sentry_options_t* options = nullptr;
  Json user;  // null when none
  Json contexts = Json::object();
};

State& state() {
  static State s;
  return s;
}

Json* node(sentry_value_t v) {
  return static_cast<Json*>(v.node);
}

sentry_uuid_t newUuid() {
  sentry_uuid_t u{};
  size_t done = 0;
  while (done < sizeof u.bytes) {
    ssize_t n = getrandom(u.bytes + done, sizeof u.bytes - done, 0);
    if (n <= 0) return sentry_uuid_nil();
    done += static_cast<size_t>(n);
  }
  u.bytes[6] = static_cast<unsigned char>((u.bytes[6] & 0x0f) | 0x40);
  u.bytes[8] = static_cast<unsigned char>((u.bytes[8] & 0x3f) | 0x80);
  return u;
}

std::string uuidText(const sentry_uuid_t& u) {
  char out[37];
  sentry_uuid_as_string(&u, out);
  return out;
}

// What the crash handler needs, prepared in advance: it may not allocate.
struct CrashTarget {
  char path[4096] = {};
  bool armed = false;
};
CrashTarget gCrash;
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) return;
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Decimal text of a non-negative value without the C library.
size_t formatNumber(char* out, long value) {
  char digits[24];
  size_t n = 0;
  if (value < 0) value = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value && n < sizeof digits);
  for (size_t i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return n;
}

void crashHandler(int signo, siginfo_t* info, void*) {
  if (gCrash.armed) {
    gCrash.armed = false;
    int fd = ::open(gCrash.path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      char line[128];
      size_t n = 0;
      const char magic[] = "TOVRADMP 1\nsignal ";
      std::memcpy(line, magic, sizeof magic - 1);
      n = sizeof magic - 1;
      n += formatNumber(line + n, signo);
      const char pidText[] = "\npid ";
      std::memcpy(line + n, pidText, sizeof pidText - 1);
      n += sizeof pidText - 1;
      n += formatNumber(line + n, static_cast<long>(getpid()));
      const char addrText[] = "\naddress ";
      std::memcpy(line + n, addrText, sizeof addrText - 1);
      n += sizeof addrText - 1;
      n += formatNumber(line + n,
                        static_cast<long>(reinterpret_cast<uintptr_t>(info ? info->si_addr : nullptr)));
      line[n++] = '\n';
      writeAll(fd, line, n);
      ::fsync(fd);
      ::close(fd);
    }
  }
  // Let the signal end the process as it would have.
  signal(signo, SIG_DFL);
  raise(signo);
}

bool armHandler(const std::string& dir) {
  std::error_code ec;
  fs::create_directories(fs::path(dir) / "reports", ec);
  if (!fs::is_directory(fs::path(dir) / "reports", ec)) return false;
  std::string path = dir + "/reports/" + uuidText(newUuid()) + ".dmp";
  if (path.size() >= sizeof gCrash.path) return false;
  std::memcpy(gCrash.path, path.c_str(), path.size() + 1);
  gCrash.armed = true;
  static char altStack[64 * 1024];
  stack_t ss{};
  ss.ss_sp = altStack;
  ss.ss_size = sizeof altStack;
  sigaltstack(&ss, nullptr);
  struct sigaction action {};
  action.sa_sigaction = crashHandler;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
  return true;
}

}  // namespace

sentry_options_t* sentry_options_new() {
  return new sentry_options_s();
}
void sentry_options_free(sentry_options_t* options) {
  delete options;
}
void sentry_options_set_dsn(sentry_options_t* o, const char* dsn) {
  o->dsn = dsn ? dsn : "";
}
void sentry_options_set_release(sentry_options_t* o, const char* release) {
  o->release = release ? release : "";
}
void sentry_options_set_database_path(sentry_options_t* o, const char* path) {
  o->databasePath = path ? path : "";
}
void sentry_options_set_debug(sentry_options_t* o, int debug) {
  o->debug = debug;
}
void sentry_options_set_crashpad_wait_for_upload(sentry_options_t* o, int wait) {
  o->waitForUpload = wait;
}

int sentry_init(sentry_options_t* options) {
  if (!options) return 1;
  std::error_code ec;
  if (options->databasePath.empty() || !fs::create_directories(options->databasePath, ec) && ec) {
    delete options;
    return 1;
  }
  fs::create_directories(fs::path(options->databasePath) / "events", ec);
  armHandler(options->databasePath);
  auto& s = state();
  std::lock_guard lock(s.mutex);
  delete s.options;
  s.options = options;
  return 0;
}

int sentry_close() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  delete s.options;
  s.options = nullptr;
  gCrash.armed = false;
  return 0;
}

sentry_value_t sentry_value_new_null() {
  return {};
}
sentry_value_t sentry_value_new_object() {
  return {new Json(Json::object())};
}
sentry_value_t sentry_value_new_string(const char* text) {
  return {new Json(text ? text : "")};
}
sentry_value_t sentry_value_new_int32(int32_t value) {
  return {new Json(value)};
}

int sentry_value_set_by_key(sentry_value_t object, const char* key, sentry_value_t value) {
  Json* o = node(object);
  if (!o || !o->is_object() || !key) {
    sentry_value_decref(value);
    return 1;
  }
  Json* v = node(value);
  (*o)[key] = v ? std::move(*v) : Json();
  delete v;
  return 0;
}

void sentry_value_decref(sentry_value_t value) {
  delete node(value);
}

void sentry_set_user(sentry_value_t user) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.user = node(user) ? *node(user) : Json();
  sentry_value_decref(user);
}

void sentry_set_context(const char* name, sentry_value_t value) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (name) s.contexts[name] = node(value) ? *node(value) : Json();
  sentry_value_decref(value);
}

sentry_uuid_t sentry_uuid_nil() {
  return sentry_uuid_t{};
}

void sentry_uuid_as_string(const sentry_uuid_t* uuid, char out[37]) {
  static constexpr char kHex[] = "0123456789abcdef";
  size_t n = 0;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out[n++] = '-';
    out[n++] = kHex[uuid->bytes[i] >> 4];
    out[n++] = kHex[uuid->bytes[i] & 15];
  }
  out[n] = '\0';
}

sentry_uuid_t sentry_capture_minidump(const char* path) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.options || !path) return sentry_uuid_nil();
  std::ifstream in(path, std::ios::binary);
  if (!in) return sentry_uuid_nil();
  std::ostringstream dump;
  dump << in.rdbuf();
  sentry_uuid_t id = newUuid();
  std::string name = uuidText(id);
  fs::path events = fs::path(s.options->databasePath) / "events";
  Json event = {{"event_id", name}, {"release", s.options->release}, {"level", "fatal"},
                {"user", s.user},   {"contexts", s.contexts},        {"attachments", {name + ".dmp"}}};
  std::ofstream(events / (name + ".dmp"), std::ios::binary) << dump.str();
  std::ofstream out(events / (name + ".json"), std::ios::binary);
  out << event.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (!out) return sentry_uuid_nil();
  return id;
}

bool crashreport_install_handler(const char* dir) {
  return dir && *dir && armHandler(dir);
}

bool crashreport_install_from_environment() {
  const char* dir = std::getenv("BREAKPAD_DUMP_LOCATION");
  return crashreport_install_handler(dir);
}

std::string crashreport_scope_json() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return Json{{"user", s.user}, {"contexts", s.contexts}}.dump(-1, ' ', false,
                                                               Json::error_handler_t::replace);
}

std::string crashreport_options_json() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.options) return "{}";
  const auto& o = *s.options;
  return Json{{"dsn", o.dsn},
              {"release", o.release},
              {"database_path", o.databasePath},
              {"debug", o.debug},
              {"wait_for_upload", o.waitForUpload}}
      .dump();
}
