#include "single_instance_guard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "command_line.h"
#include "platform/cef/src/cef_string.h"
#include "platform/win/src/controls.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/window_system.h"

namespace tovra {
namespace {

HWND g_activationTarget = nullptr;
SingleInstanceGuard* g_currentGuard = nullptr;

void putU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t getU32(const char* p) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
  return v;
}

}  // namespace

std::string userPrivateFolder() {
  std::string state = platform::platformStateFolder();
  if (state.empty()) return {};
  std::string dir = state + "/instance";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return {};
  if ((st.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) return {};
  return dir;
}

namespace {

bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::getuid();
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

struct SingleInstanceGuard::Peer {
  int fd = -1;
  std::string buffer;
  std::chrono::steady_clock::time_point deadline;
  ~Peer() {
    if (fd >= 0) ::close(fd);
  }
};

std::u16string decodeForwardedCommandLine(const std::string& payload) {
  std::u16string text;
  size_t units = payload.size() / 2;
  for (size_t i = 0; i < units; ++i) {
    char16_t unit = static_cast<char16_t>(static_cast<unsigned char>(payload[2 * i]) |
                                          (static_cast<unsigned char>(payload[2 * i + 1]) << 8));
    if (unit == 0) break;
    text.push_back(unit);
  }
  return text;
}

std::string encodeForwardedCommandLine(const std::u16string& commandLine) {
  std::string out;
  out.reserve(commandLine.size() * 2 + 2);
  for (char16_t unit : commandLine) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

void restoreWindow(HWND window) {
  if (!IsIconic(window)) return;
  LONG_PTR style = GetWindowLongPtr(window, GWL_STYLE);
  SetWindowLongPtr(window, GWL_STYLE, style & ~static_cast<LONG_PTR>(WS_MINIMIZE));
}

void setActivationTarget(HWND window) {
  g_activationTarget = window;
}

bool activateMainWindow() {
  HWND window = g_activationTarget;
  if (window == nullptr || !IsWindow(window)) return false;
  if (!IsWindowVisible(window)) ShowWindow(window, SW_SHOW);
  restoreWindow(window);
  SetForegroundWindow(window);
  SetFocus(window);
  return true;
}

SingleInstanceGuard::SingleInstanceGuard(std::string appName) : appName_(std::move(appName)) {}

SingleInstanceGuard::~SingleInstanceGuard() {
  if (g_currentGuard == this) g_currentGuard = nullptr;
  release();
}

SingleInstanceGuard& SingleInstanceGuard::instance() {
  static SingleInstanceGuard guard("Tovra");
  return guard;
}

std::string SingleInstanceGuard::mutexName() const {
  return "Local\\" + appName_ + "_SingleInstanceMutex";
}

std::string SingleInstanceGuard::socketPath() const {
  std::string dir = userPrivateFolder();
  if (dir.empty()) return {};
  std::string path = dir + "/" + appName_ + "_MessageWindow.sock";
  sockaddr_un address;
  return fillAddress(path, address) ? path : std::string();
}

int SingleInstanceGuard::acquire() {
  if (isChildProcessCommandLine()) return kInstance;
  switch (mutex_.create(mutexName())) {
    case platform::NamedMutex::CreateResult::kFailed:
      return kUnguarded;
    case platform::NamedMutex::CreateResult::kAlreadyExists: {
      std::u16string commandLine = CefString(fullCommandLine()).ToString16();
      bool delivered = forwardCommandLine(commandLine) || sendActivation();
      return delivered ? kForwarded : kUnguarded;
    }
    case platform::NamedMutex::CreateResult::kCreated:
      break;
  }
  if (!createMessageWindow()) {
    mutex_.release();
    return kUnguarded;
  }
  g_currentGuard = this;
  return kInstance;
}

void SingleInstanceGuard::release() {
  destroyMessageWindow();
  mutex_.release();
}

bool SingleInstanceGuard::createMessageWindow() {
  std::string path = socketPath();
  sockaddr_un address;
  if (!fillAddress(path, address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // The mutex is ours, so a socket left there belongs to an instance that has ended.
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  return true;
}

void SingleInstanceGuard::destroyMessageWindow() {
  peers_.clear();
  if (listenFd_ < 0) return;
  ::close(listenFd_);
  listenFd_ = -1;
  std::string path = socketPath();
  if (!path.empty()) ::unlink(path.c_str());
}

void SingleInstanceGuard::poll() {
  if (listenFd_ < 0) return;
  while (true) {
    int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) break;
    if (!peerIsSameUser(fd)) {
      ::close(fd);
      continue;
    }
    auto peer = std::make_unique<Peer>();
    peer->fd = fd;
    peer->deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kForwardTimeoutMs);
    peers_.push_back(std::move(peer));
  }
  for (size_t i = 0; i < peers_.size();) {
    if (servePeer(*peers_[i])) {
      ++i;
    } else {
      peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

bool SingleInstanceGuard::servePeer(Peer& peer) {
  char chunk[4096];
  bool ended = false;
  while (true) {
    ssize_t n = ::recv(peer.fd, chunk, sizeof(chunk), 0);
    if (n > 0) {
      peer.buffer.append(chunk, static_cast<size_t>(n));
      if (peer.buffer.size() > 8 + kMaxForwardBytes) return false;
      continue;
    }
    if (n == 0) {
      ended = true;  // the peer has sent all it will send
      break;
    }
    if (errno == EINTR) continue;
    break;
  }
  if (peer.buffer.size() >= 8) {
    uint32_t tag = getU32(peer.buffer.data());
    uint32_t length = getU32(peer.buffer.data() + 4);
    if (length > kMaxForwardBytes) return false;
    if (peer.buffer.size() >= 8 + static_cast<size_t>(length)) {
      std::string payload = peer.buffer.substr(8, length);
      if (tag == kForwardTag && !payload.empty()) {
        std::u16string text = decodeForwardedCommandLine(payload);
        if (g_currentGuard != nullptr && g_currentGuard->handler_) g_currentGuard->handler_(text);
      }
      activateMainWindow();
      char answer = 1;
      ssize_t written = ::send(peer.fd, &answer, 1, MSG_NOSIGNAL);
      (void)written;
      return false;
    }
  }
  return !ended && std::chrono::steady_clock::now() < peer.deadline;
}

bool SingleInstanceGuard::sendRecord(uint32_t tag, const std::string& payload) const {
  if (payload.size() > kMaxForwardBytes) return false;
  sockaddr_un address;
  if (!fillAddress(socketPath(), address)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  timeval timeout{kForwardTimeoutMs / 1000, (kForwardTimeoutMs % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && peerIsSameUser(fd);
  if (ok) {
    std::string record;
    putU32(record, tag);
    putU32(record, static_cast<uint32_t>(payload.size()));
    record += payload;
    size_t sent = 0;
    while (ok && sent < record.size()) {
      ssize_t n = ::send(fd, record.data() + sent, record.size() - sent, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) sent += static_cast<size_t>(n);
    }
  }
  if (ok) {
    char answer = 0;
    ssize_t n;
    do {
      n = ::recv(fd, &answer, 1, 0);
    } while (n < 0 && errno == EINTR);
    ok = n == 1 && answer == 1;
  }
  ::close(fd);
  return ok;
}

bool SingleInstanceGuard::forwardCommandLine(const std::u16string& commandLine) const {
  return sendRecord(kForwardTag, encodeForwardedCommandLine(commandLine));
}

bool SingleInstanceGuard::sendActivation() const {
  return sendRecord(kActivateTag, {});
}

}  // namespace tovra
