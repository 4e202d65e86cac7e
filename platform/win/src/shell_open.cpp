#include "platform/win/src/shell_open.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <thread>

#include "platform/win/src/local_app_data.h"
#include "platform/win/src/registry.h"

extern char** environ;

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

namespace {

// Appends one line to a record of the platform state folder in a single write, so concurrent
// records stay whole.
ShellOpenResult appendRecord(const std::string& path, const std::string& text) {
  if (path.empty()) return {false, ENOENT};
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return {false, errno};
  std::string line = text + "\n";
  ssize_t n = ::write(fd, line.data(), line.size());
  int err = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(line.size())) return {false, n < 0 ? err : EIO};
  return {true, 0};
}

std::vector<std::string> readRecord(const std::string& path) {
  std::vector<std::string> out;
  if (path.empty()) return out;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

std::string revealLogPath() {
  std::string dir = platformStateFolder();
  return dir.empty() ? std::string() : dir + "/shell-reveal.log";
}

}  // namespace

ShellOpenResult shellOpen(const std::string& url) {
  if (!hasScheme(url)) return {false, EINVAL};
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return {false, EINVAL};
  return appendRecord(shellOpenLogPath(), url);
}

ShellOpenResult shellOpenFolderAndSelect(const std::string& path) {
  if (path.empty() || path[0] != '/') return {false, EINVAL};
  for (unsigned char c : path)
    if (c < 0x20 || c == 0x7f) return {false, EINVAL};
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {false, errno};
  return appendRecord(revealLogPath(), path);
}

std::vector<std::string> recordedShellReveals() {
  return readRecord(revealLogPath());
}

std::string assocQueryExecutable(const std::string& association) {
  auto key = platform::RegistryKey::open("Software\\Classes\\" + association + "\\shell\\open\\command");
  if (!key) return {};
  return key->stringValue("Executable").value_or(std::string());
}

ShellOpenResult shellExecuteProgram(const std::string& executable, const std::string& parameter) {
  if (executable.empty() || executable[0] != '/') return {false, EINVAL};
  std::string program = executable;
  std::string argument = parameter;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ);
  if (rc != 0) return {false, rc};
  // The shell does not wait for what it starts; a detached reaper keeps it from lingering as a
  // zombie of this process.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {true, 0};
}

std::vector<std::string> recordedShellOpens() {
  return readRecord(shellOpenLogPath());
}

}  // namespace platform
