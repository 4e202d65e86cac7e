#include "bridge_service/src/bridge_helpers.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <sstream>

#include "bridge_service/src/bridge_log.h"
#include "platform/win/src/executable_path.h"
#include "platform/win/src/shell_open.h"
#include "platform/win/src/version_resource.h"

namespace bridge_service {

namespace {

std::mutex& OverrideMutex() {
  static std::mutex m;
  return m;
}
std::string& ExecutableOverride() {
  static std::string path;
  return path;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

}  // namespace

std::string GetBridgeVersion() {
  return "1.0.6";
}
std::string GetPlatformName() {
  return "windows";
}

std::vector<int32_t> ParseVersion(const std::string& text) {
  std::vector<int32_t> parts;
  size_t start = 0;
  while (start < text.size()) {
    size_t dot = text.find('.', start);
    std::string item = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    std::istringstream in(item);
    int32_t value = 0;
    in >> value;  // no digits leave 0; overflow saturates
    parts.push_back(value);
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

long long CompareVersions(const std::string& a, const std::string& b) {
  std::vector<int32_t> x = ParseVersion(a), y = ParseVersion(b);
  size_t n = std::max(x.size(), y.size());
  for (size_t i = 0; i < n; ++i) {
    long long u = i < x.size() ? x[i] : 0;
    long long v = i < y.size() ? y[i] : 0;
    if (u != v) return u - v;
  }
  return 0;
}

std::string GetFileProductVersion(const std::string& path) {
  return platform::fileProductVersion(path);
}

std::string GetExecutablePath() {
  {
    std::lock_guard<std::mutex> lock(OverrideMutex());
    if (!ExecutableOverride().empty()) return ExecutableOverride();
  }
  return platform::currentExecutablePath();
}

void SetExecutablePathForTesting(const std::string& path) {
  std::lock_guard<std::mutex> lock(OverrideMutex());
  ExecutableOverride() = path;
}

std::string GetMainAppPath() {
  std::string appDir = ParentOf(ParentOf(GetExecutablePath()));
  return appDir + "/" + kMainAppFileName;
}

std::string GetExeRelativePath(const std::string& relativePath) {
  return ParentOf(GetExecutablePath()) + "/" + relativePath;
}

bool ReadFileToString(const std::string& path, std::string& out) {
  out.clear();
  if (path.empty()) return false;
  // O_NONBLOCK: a FIFO put in place of a file must not stall the caller; only regular files read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // One byte more than the size, so that the end is seen without growing the buffer.
  size_t used = 0;
  out.resize(static_cast<size_t>(st.st_size > 0 ? st.st_size : 0) + 1);
  while (true) {
    if (used == out.size()) out.resize(out.size() * 2);  // the file grew meanwhile
    ssize_t n = ::read(fd, out.data() + used, out.size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += static_cast<size_t>(n);
  }
  out.resize(used);
  ::close(fd);
  return true;
}

bool DeleteFileUtf8(const std::string& path) {
  if (path.empty()) return false;
  if (::unlink(path.c_str()) == 0) return true;
  if (errno != ENOENT) return false;
  // A missing file counts as deleted; a missing folder does not.
  std::string parent = ParentOf(path);
  struct stat st {};
  return parent.empty() || (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

void CleanseSecret(std::string& secret) {
  if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
  secret.clear();
}

bool OpenUrl(const std::string& url) {
  platform::ShellOpenResult r = platform::shellOpen(url);
  if (r.accepted) {
    WriteLog(LogLevel::Info, "OpenUrl: " + url);
    return true;
  }
  WriteLog(LogLevel::Error, "OpenUrl failed: " + url + ", error=" + std::to_string(r.error));
  return false;
}

}  // namespace bridge_service
