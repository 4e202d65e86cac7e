#include "platform/win/src/shell_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/win/src/local_app_data.h"

namespace platform {

namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool hasScheme(const std::string& url) {
  if (url.empty() || !isAlpha(url[0])) return false;
  for (size_t i = 1; i < url.size(); ++i) {
    char c = url[i];
    if (c == ':') return true;
    if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

}  // namespace

std::string shellOpenLogPath() {
  std::string dir = platformStateFolder();
  return dir.empty() ? std::string() : dir + "/shell-open.log";
}

ShellOpenResult shellOpen(const std::string& url) {
  if (!hasScheme(url)) return {false, EINVAL};
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return {false, EINVAL};
  std::string path = shellOpenLogPath();
  if (path.empty()) return {false, ENOENT};
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {false, errno};
  std::string line = url + "\n";
  ssize_t n = ::write(fd, line.data(), line.size());  // one append: concurrent records stay whole
  int err = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(line.size())) return {false, n < 0 ? err : EIO};
  return {true, 0};
}

std::vector<std::string> recordedShellOpens() {
  std::vector<std::string> out;
  std::string path = shellOpenLogPath();
  if (path.empty()) return out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

}  // namespace platform
