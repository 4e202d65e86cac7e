#pragma once

#include <chrono>

#include "bridge_service/src/tcp_socket.h"

typedef struct ssl_st SSL;

namespace bridge_service {

class TlsContext;

// One server-side TLS connection over one accepted client socket, used by the one server thread
// that serves it.
//
// The socket is switched to non-blocking mode and every operation waits with poll() no later than
// the connection's deadline, so a client that trickles bytes cannot keep a handshake or a read
// going: a blocking SSL_accept/SSL_read would restart the receive timeout for every byte.
class TlsConnection {
 public:
  using Clock = std::chrono::steady_clock;

  TlsConnection() = default;
  ~TlsConnection() { Close(); }
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  // Operations started after this moment fail at once; operations in progress give up then.
  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }

  // Runs the server handshake. On success the connection owns the socket (the caller's wrapper is
  // left empty); on failure the socket stays with the caller.
  bool Accept(TcpSocket& client, const TlsContext& context);
  // Bytes read (> 0), or 0 / negative on close, error or deadline; -1 without a handshake.
  int Read(char* buffer, int maxBytes);
  // Bytes written (all of them), or 0 / negative on failure; -1 without a handshake.
  int Write(const char* buffer, int bytes);
  // Sends the close notification once (without waiting for the peer's), frees the connection and
  // closes the socket. Closing twice does nothing more.
  void Close();

 private:
  // Repeats an SSL call until it succeeds, fails for good or the deadline passes. Returns the
  // call's last result; `sslError` receives SSL_get_error of a failure.
  template <typename Op>
  int Drive(int fd, Op op, int& sslError);
  void LingerBeforeClose();

  static constexpr int kLingerMs = 1000;
  static constexpr size_t kLingerMaxBytes = 256 * 1024;

  SSL* ssl_ = nullptr;
  TcpSocket socket_;
  Clock::time_point deadline_ = Clock::time_point::max();
};

}  // namespace bridge_service
