#include "platform/cef/src/cef_logging.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace cef {
namespace {

struct LogState {
  std::mutex mutex;
  std::FILE* file = nullptr;
  cef_log_severity_t minSeverity = LOGSEVERITY_INFO;
};

LogState& state() {
  static LogState* s = new LogState();  // outlives every static destructor that logs
  return *s;
}

const char* severityName(cef_log_severity_t severity) {
  switch (severity) {
    case LOGSEVERITY_VERBOSE:
      return "VERBOSE";
    case LOGSEVERITY_INFO:
      return "INFO";
    case LOGSEVERITY_WARNING:
      return "WARNING";
    case LOGSEVERITY_ERROR:
      return "ERROR";
    case LOGSEVERITY_FATAL:
      return "FATAL";
    default:
      return "UNKNOWN";
  }
}

void closeLocked(LogState& s) {
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

}  // namespace

bool setLogDestination(const std::string& path, cef_log_severity_t minSeverity) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  closeLocked(s);
  s.minSeverity = minSeverity == LOGSEVERITY_DEFAULT ? LOGSEVERITY_INFO : minSeverity;
  if (path.empty()) return true;
  s.file = std::fopen(path.c_str(), "ae");
  return s.file != nullptr;
}

void resetLogDestination() {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  closeLocked(s);
  s.minSeverity = LOGSEVERITY_INFO;
}

bool shouldLog(cef_log_severity_t severity) {
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return severity >= s.minSeverity && s.minSeverity != LOGSEVERITY_DISABLE;
}

void writeLogLine(cef_log_severity_t severity, const char* file, int line, const std::string& text) {
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  int millis = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm tm{};
  localtime_r(&secs, &tm);
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    if (*p == '/') base = p + 1;
  }
  char prefix[160];
  std::snprintf(prefix, sizeof(prefix), "[%d:%ld:%02d%02d/%02d%02d%02d.%03d:%s:%s(%d)] ",
                static_cast<int>(getpid()), static_cast<long>(syscall(SYS_gettid)), tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis, severityName(severity), base, line);
  std::string out = prefix + text + "\n";
  LogState& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::FILE* f = s.file ? s.file : stderr;
  std::fwrite(out.data(), 1, out.size(), f);
  std::fflush(f);
}

}  // namespace cef
