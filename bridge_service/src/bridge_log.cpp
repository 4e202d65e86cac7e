#include "bridge_service/src/bridge_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/win/src/local_app_data.h"

namespace bridge_service {

namespace {

const char* TagOf(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "[DEBUG] ";
    case LogLevel::Info:
      return "[INFO] ";
    case LogLevel::Warning:
      return "[WARNING] ";
    case LogLevel::Error:
      return "[ERROR] ";
  }
  return "";
}

void AppendEscaped(std::string& out, std::string_view message) {
  static const char kHex[] = "0123456789ABCDEF";
  for (unsigned char c : message) {
    if ((c < 0x20 && c != '\t') || c == 0x7f) {
      out += "\\x";
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
}

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

std::string FormatLogLine(LogLevel level, std::string_view message) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  char stamp[32] = "";
  if (localtime_r(&now, &local)) std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %H:%M:%S", &local);
  std::string line;
  line.reserve(message.size() + 48);
  line += "[";
  line += stamp;
  line += "] ";
  line += TagOf(level);
  AppendEscaped(line, message);
  return line;
}

std::string GetLogDirectory() {
  std::string base = platform::localAppDataFolder();
  return base.empty() ? std::string() : base + "/Tovra";
}

std::string GetLogFilePath() {
  std::string dir = GetLogDirectory();
  return dir.empty() ? std::string() : dir + "/bridge.log";
}

void RotateLogIfNeeded(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return;
  if (st.st_size <= kMaxLogFileBytes) return;
  std::string dir = GetLogDirectory();
  if (dir.empty()) return;
  std::string old = dir + "/bridge.log.old";
  ::unlink(old.c_str());
  ::rename(path.c_str(), old.c_str());
}

void WriteLog(LogLevel level, std::string_view message) {
  std::string line = FormatLogLine(level, message);
  line += '\n';

  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  WriteAll(STDERR_FILENO, line);

  std::string dir = GetLogDirectory();
  if (!dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
  }
  std::string path = GetLogFilePath();
  if (path.empty()) return;
  RotateLogIfNeeded(path);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  WriteAll(fd, line);
  ::close(fd);
}

}  // namespace bridge_service
