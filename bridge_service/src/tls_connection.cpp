#include "bridge_service/src/tls_connection.h"

#include <fcntl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "bridge_service/src/bridge_log.h"
#include "bridge_service/src/tls_context.h"

namespace bridge_service {

template <typename Op>
int TlsConnection::Drive(int fd, Op op, int& sslError) {
  sslError = SSL_ERROR_NONE;
  while (true) {
    ERR_clear_error();
    int result = op();
    if (result > 0) return result;
    sslError = SSL_get_error(ssl_, result);
    short events = 0;
    if (sslError == SSL_ERROR_WANT_READ)
      events = POLLIN;
    else if (sslError == SSL_ERROR_WANT_WRITE)
      events = POLLOUT;
    else
      return result;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
    if (left <= 0) return -1;
    pollfd p{fd, events, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 60'000)));
    if (ready < 0 && errno != EINTR) return -1;
  }
}

bool TlsConnection::Accept(TcpSocket& client, const TlsContext& context) {
  if (!context.Handle() || !client.IsValid()) return false;
  SSL* ssl = SSL_new(context.Handle());
  if (!ssl) {
    WriteLog(LogLevel::Error, "TLS: Failed to create SSL object");
    ERR_clear_error();
    return false;
  }
  int fd = client.Handle();
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  SSL_set_fd(ssl, fd);
  ssl_ = ssl;
  int sslError = SSL_ERROR_NONE;
  int result = Drive(
      fd, [ssl] { return SSL_accept(ssl); }, sslError);
  if (result > 0) {
    socket_ = std::move(client);
    return true;
  }
  WriteLog(LogLevel::Debug, "TLS: Handshake failed, SSL error: " + std::to_string(sslError));
  ERR_clear_error();
  SSL_free(ssl);
  ssl_ = nullptr;
  return false;
}

int TlsConnection::Read(char* buffer, int maxBytes) {
  if (!ssl_) return -1;
  int sslError = SSL_ERROR_NONE;
  return Drive(
      socket_.Handle(), [&] { return SSL_read(ssl_, buffer, maxBytes); }, sslError);
}

int TlsConnection::Write(const char* buffer, int bytes) {
  if (!ssl_) return -1;
  int sslError = SSL_ERROR_NONE;
  return Drive(
      socket_.Handle(), [&] { return SSL_write(ssl_, buffer, bytes); }, sslError);
}

void TlsConnection::Close() {
  if (ssl_) {
    SSL_shutdown(ssl_);
    ERR_clear_error();
    SSL_free(ssl_);
    ssl_ = nullptr;
    LingerBeforeClose();
  }
  socket_.Close();
}

void TlsConnection::LingerBeforeClose() {
  // Closing a socket that still has unread input (the rest of an oversized head, a pipelined
  // request) makes the kernel send a reset, which can destroy the answer before the client has
  // read it. Half-close, then discard input until the client closes or a short bound passes.
  int fd = socket_.Handle();
  if (fd < 0 || ::shutdown(fd, SHUT_WR) != 0) return;
  const auto until = Clock::now() + std::chrono::milliseconds(kLingerMs);
  size_t drained = 0;
  char buf[4096];
  while (drained < kLingerMaxBytes) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) return;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) return;
    ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) return;
    drained += static_cast<size_t>(n);
  }
}

}  // namespace bridge_service
