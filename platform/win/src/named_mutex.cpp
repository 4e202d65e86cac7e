#include "platform/win/src/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/win/src/local_app_data.h"

namespace platform {

namespace {

// Windows names such as "Local\Foo" become one file name: every byte that is not a letter, digit,
// '-', '_' or '.' turns into '_'.
std::string fileNameOf(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '_' || c == '.';
    out.push_back(keep ? static_cast<char>(c) : '_');
  }
  return out;
}

}  // namespace

std::string NamedMutex::lockFilePath(const std::string& name) {
  if (name.empty()) return {};
  std::string dir = platformStateFolder();
  if (dir.empty()) return {};
  dir += "/locks";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir + "/" + fileNameOf(name) + ".lock";
}

NamedMutex::~NamedMutex() {
  release();
}

void NamedMutex::release() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

NamedMutex::CreateResult NamedMutex::create(const std::string& name) {
  if (fd_ >= 0) return CreateResult::kCreated;
  std::string path = lockFilePath(name);
  if (path.empty()) return CreateResult::kFailed;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return CreateResult::kFailed;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? CreateResult::kAlreadyExists : CreateResult::kFailed;
  }
  fd_ = fd;
  return CreateResult::kCreated;
}

bool NamedMutex::exists(const std::string& name) {
  std::string path = lockFilePath(name);
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool held = false;
  while (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    held = errno == EWOULDBLOCK;
    break;
  }
  ::close(fd);  // drops the probe's own shared lock, if it got one
  return held;
}

}  // namespace platform
