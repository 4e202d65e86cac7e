#include "debug_pipe.h"

#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/cef/src/cef_logging.h"
#include "shell_services.h"
#include "single_instance_guard.h"

namespace tovra {
namespace {

bool addressOf(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (name.empty() || name.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
  return true;
}

}  // namespace

std::string debugPipeName() {
  std::string folder = userPrivateFolder();
  if (folder.empty()) return {};
  return folder + "/tovra_debug_pipe_" + std::to_string(::getpid()) + "_" +
         std::to_string(static_cast<long>(::syscall(SYS_gettid)));
}

std::string startDebugPipe() {
  std::string name = debugPipeName();
  try {
    std::thread([copy = name] {
      try {
        runDebugPipeServer(copy);
      } catch (const std::exception& e) {
        LOG(ERROR) << "Debug pipe (browser): " << e.what();
      } catch (...) {
        LOG(ERROR) << "Debug pipe (browser): unknown exception";
      }
    }).detach();
  } catch (...) {
    LOG(ERROR) << "Debug pipe (browser): failed to start the server thread";
    return {};
  }
  return name;
}

void runDebugPipeServer(const std::string& name) {
  sockaddr_un address;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0 || !addressOf(name, address) ||
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 1) != 0) {
    int error = fd < 0 || errno == 0 ? (errno != 0 ? errno : EINVAL) : errno;
    LOG(ERROR) << "Debug pipe (browser): failed to create named pipe, error: " << error;
    if (fd >= 0) ::close(fd);
    return;
  }
  int client = -1;
  while (true) {
    client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0 && errno == EINTR) continue;
    if (client < 0) {
      LOG(ERROR) << "Debug pipe (browser): failed to connect renderer process, error: " << errno;
      break;
    }
    ucred cred{};
    socklen_t length = sizeof(cred);
    if (::getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 || cred.uid != ::getuid()) {
      LOG(ERROR) << "Debug pipe (browser): failed to connect renderer process, error: " << EPERM;
      ::close(client);
      client = -1;
      continue;  // another user's process: wait for the renderer
    }
    break;
  }
  if (client >= 0) {
    unsigned char message[64];
    ssize_t n;
    do {
      n = ::recv(client, message, sizeof(message), 0);
    } while (n < 0 && errno == EINTR);
    if (n != 4) {
      LOG(ERROR) << "Debug pipe (browser): failed to read renderer PID, error: " << (n < 0 ? errno : 0);
    } else {
      uint32_t pid = static_cast<uint32_t>(message[0]) | (static_cast<uint32_t>(message[1]) << 8) |
                     (static_cast<uint32_t>(message[2]) << 16) | (static_cast<uint32_t>(message[3]) << 24);
      std::string text = "Renderer process PID: " + std::to_string(pid) +
                         "\n\nPlease attach debugger to this process and click OK to continue.";
      auto& box = shellServices().messageBox;
      if (box) box("Attach Debugger", text);
      if (::send(client, kDebuggerAttached, kDebuggerAttachedLength, MSG_NOSIGNAL) !=
          static_cast<ssize_t>(kDebuggerAttachedLength)) {
        LOG(ERROR) << "Debug pipe (browser): failed to send confirmation, error: " << errno;
      }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
  }
  ::close(fd);
  ::unlink(name.c_str());
}

bool waitForDebuggerThroughPipe(const std::string& name, unsigned processId) {
  sockaddr_un address;
  if (!addressOf(name, address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
  if (ok) {
    unsigned char message[4] = {static_cast<unsigned char>(processId & 0xFF),
                                static_cast<unsigned char>((processId >> 8) & 0xFF),
                                static_cast<unsigned char>((processId >> 16) & 0xFF),
                                static_cast<unsigned char>((processId >> 24) & 0xFF)};
    ok = ::send(fd, message, sizeof(message), MSG_NOSIGNAL) == 4;
  }
  if (ok) {
    char answer[63];
    ssize_t n;
    do {
      n = ::recv(fd, answer, sizeof(answer), 0);
    } while (n < 0 && errno == EINTR);
    ok = n >= static_cast<ssize_t>(kDebuggerAttachedLength) &&
         std::memcmp(answer, kDebuggerAttached, kDebuggerAttachedLength) == 0;
  }
  ::close(fd);
  return ok;
}

}  // namespace tovra
