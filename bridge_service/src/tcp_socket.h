#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>

namespace bridge_service {

inline constexpr int kSocketError = -1;
// The largest listen backlog the system allows (the kernel caps it further at net.core.somaxconn).
inline constexpr int kMaxBacklog = SOMAXCONN;

// Owning, move-only wrapper of one IPv4 TCP socket descriptor (-1 when empty). Each operation is
// one system call; nothing is logged. Descriptors are close-on-exec.
class TcpSocket {
 public:
  TcpSocket() = default;
  explicit TcpSocket(int fd) : fd_(fd) {}
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;

  bool Create();
  // `host` must be a dotted IPv4 address; anything else fails without binding.
  bool Bind(const std::string& host, uint16_t port);
  bool Listen(int backlog);
  TcpSocket Accept();
  // Accept for an event loop: returns at once (an empty wrapper, errno EAGAIN) when no connection
  // is waiting on a non-blocking listening socket, and the accepted socket is non-blocking too.
  TcpSocket AcceptNonBlocking();
  bool SetReuseAddress(bool on);
  bool SetReceiveTimeout(int milliseconds);
  bool SetSendTimeout(int milliseconds);
  // TCP_NODELAY: small writes (the TLS records of one answer, the close notification) go out at
  // once instead of waiting for the acknowledgement of the previous segment.
  bool SetNoDelay(bool on);
  // O_NONBLOCK: calls that would wait fail with EAGAIN instead.
  bool SetNonBlocking(bool on);
  // Wakes a thread blocked in Accept on this socket (on Linux, closing the descriptor does not),
  // so that the socket can be closed only after that thread has let go of it.
  bool Shutdown();
  // Port the socket is bound to (the real one after binding port 0); 0 when unknown.
  uint16_t LocalPort() const;
  // kSocketError when already empty.
  int Close();
  bool IsValid() const { return fd_ >= 0; }
  int Handle() const { return fd_; }

 private:
  int fd_ = -1;
};

// Winsock start-up and clean-up have nothing to do on Linux except making writes to a closed
// connection fail with EPIPE instead of ending the process with SIGPIPE.
void InitWinsock();
void CleanupWinsock();
// errno of the last failed socket call of this thread.
int LastSocketError();

}  // namespace bridge_service
