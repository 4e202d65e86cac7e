#include "bridge_service/src/tcp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace bridge_service {

TcpSocket::~TcpSocket() {
  Close();
}

TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

bool TcpSocket::Create() {
  if (fd_ >= 0) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

bool TcpSocket::Bind(const std::string& host, uint16_t port) {
  if (fd_ < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  if (::inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return false;
  return ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

bool TcpSocket::Listen(int backlog) {
  return fd_ >= 0 && ::listen(fd_, backlog) == 0;
}

TcpSocket TcpSocket::Accept() {
  if (fd_ < 0) {
    errno = EBADF;
    return TcpSocket();
  }
  sockaddr_in peer{};
  socklen_t len = sizeof(peer);
  int fd = ::accept4(fd_, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
  return TcpSocket(fd);
}

TcpSocket TcpSocket::AcceptNonBlocking() {
  if (fd_ < 0) {
    errno = EBADF;
    return TcpSocket();
  }
  return TcpSocket(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
}

bool TcpSocket::SetReuseAddress(bool on) {
  int value = on ? 1 : 0;
  return fd_ >= 0 && ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &value, sizeof(value)) == 0;
}

namespace {
bool SetTimeout(int fd, int option, int milliseconds) {
  if (fd < 0) return false;
  timeval tv{};
  tv.tv_sec = milliseconds / 1000;
  tv.tv_usec = (milliseconds % 1000) * 1000;
  return ::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof(tv)) == 0;
}
}  // namespace

bool TcpSocket::SetReceiveTimeout(int milliseconds) {
  return SetTimeout(fd_, SO_RCVTIMEO, milliseconds);
}
bool TcpSocket::SetSendTimeout(int milliseconds) {
  return SetTimeout(fd_, SO_SNDTIMEO, milliseconds);
}

bool TcpSocket::SetNoDelay(bool on) {
  int value = on ? 1 : 0;
  return fd_ >= 0 && ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &value, sizeof(value)) == 0;
}

bool TcpSocket::SetNonBlocking(bool on) {
  if (fd_ < 0) return false;
  int flags = ::fcntl(fd_, F_GETFL);
  if (flags < 0) return false;
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return ::fcntl(fd_, F_SETFL, flags) == 0;
}

bool TcpSocket::Shutdown() {
  return fd_ >= 0 && ::shutdown(fd_, SHUT_RDWR) == 0;
}

uint16_t TcpSocket::LocalPort() const {
  if (fd_ < 0) return 0;
  sockaddr_in addr{};
  socklen_t len = sizeof(addr);
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

int TcpSocket::Close() {
  if (fd_ < 0) return kSocketError;
  int result = ::close(fd_);
  fd_ = -1;
  return result;
}

void InitWinsock() {
  std::signal(SIGPIPE, SIG_IGN);
}
void CleanupWinsock() {}
int LastSocketError() {
  return errno;
}

}  // namespace bridge_service
