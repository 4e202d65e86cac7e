#include "bridge_service/src/tls_connection.h"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <string>

#include "bridge_service/src/bridge_log.h"
#include "bridge_service/src/tls_context.h"

namespace bridge_service {

bool TlsConnection::Begin(TcpSocket& client, const TlsContext& context) {
  if (!context.Handle() || !client.IsValid() || ssl_) return false;
  SSL* ssl = SSL_new(context.Handle());
  if (!ssl) {
    WriteLog(LogLevel::Error, "TLS: Failed to create SSL object");
    ERR_clear_error();
    return false;
  }
  SSL_set_fd(ssl, client.Handle());
  ssl_ = ssl;
  socket_ = std::move(client);
  lastError_ = SSL_ERROR_WANT_READ;  // until it runs, the handshake waits for the client's hello
  broken_ = false;
  return true;
}

TlsIo TlsConnection::Outcome(int result) {
  if (result > 0) return TlsIo::kDone;
  lastError_ = SSL_get_error(ssl_, result);
  switch (lastError_) {
    case SSL_ERROR_WANT_READ:
      return TlsIo::kWantRead;
    case SSL_ERROR_WANT_WRITE:
      return TlsIo::kWantWrite;
    case SSL_ERROR_ZERO_RETURN:  // the peer's close notification
      return TlsIo::kFailed;
    default:
      // The error queue belongs to the thread, which serves other connections next.
      ERR_clear_error();
      broken_ = true;
      return TlsIo::kFailed;
  }
}

TlsIo TlsConnection::Handshake() {
  if (!ssl_) return TlsIo::kFailed;
  return Outcome(SSL_accept(ssl_));
}

void TlsConnection::AbandonHandshake() {
  WriteLog(LogLevel::Debug, "TLS: Handshake failed, SSL error: " + std::to_string(lastError_));
  if (ssl_) SSL_free(ssl_);
  ssl_ = nullptr;
}

TlsIo TlsConnection::Read(char* buffer, int maxBytes, int& bytesRead) {
  bytesRead = 0;
  if (!ssl_) return TlsIo::kFailed;
  int result = SSL_read(ssl_, buffer, maxBytes);
  if (result > 0) bytesRead = result;
  return Outcome(result);
}

TlsIo TlsConnection::Write(const char* buffer, int bytes) {
  if (!ssl_) return TlsIo::kFailed;
  return Outcome(SSL_write(ssl_, buffer, bytes));
}

void TlsConnection::ShutdownTls() {
  if (!ssl_) return;
  if (!broken_) {
    SSL_shutdown(ssl_);
    ERR_clear_error();
  }
  SSL_free(ssl_);
  ssl_ = nullptr;
}

void TlsConnection::Close() {
  ShutdownTls();
  socket_.Close();
}

}  // namespace bridge_service
