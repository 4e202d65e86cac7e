#pragma once

#include "bridge_service/src/tcp_socket.h"

typedef struct ssl_st SSL;

namespace bridge_service {

class TlsContext;

// How a step of a non-blocking TLS connection ended.
enum class TlsIo {
  kDone,       // finished
  kWantRead,   // call again once the socket is readable
  kWantWrite,  // call again once the socket is writable
  kFailed,     // closed by the peer or failed for good
};

// One server-side TLS connection over one accepted, non-blocking client socket, driven step by
// step by the event loop that owns it: no call waits. Used by one thread at a time.
class TlsConnection {
 public:
  TlsConnection() = default;
  ~TlsConnection() { Close(); }
  TlsConnection(const TlsConnection&) = delete;
  TlsConnection& operator=(const TlsConnection&) = delete;

  // Takes over the client socket, which must be non-blocking, and prepares the server side of the
  // handshake. False, with the socket left with the caller, when no TLS handle can be made.
  bool Begin(TcpSocket& client, const TlsContext& context);
  // Runs the handshake as far as the socket allows.
  TlsIo Handshake();
  // Logs a handshake that failed or ran out of time, with the last TLS error code, and frees the
  // TLS handle without a close notification.
  void AbandonHandshake();
  // kDone with `bytesRead` > 0, kWantRead / kWantWrite, or kFailed on close or error.
  TlsIo Read(char* buffer, int maxBytes, int& bytesRead);
  // kDone once all `bytes` are written. A call after kWantRead / kWantWrite must pass the same
  // buffer and count.
  TlsIo Write(const char* buffer, int bytes);
  // Sends the close notification once, without waiting for the peer's, and frees the TLS handle.
  // The socket stays open.
  void ShutdownTls();
  // ShutdownTls, then closes the socket. Closing twice does nothing more.
  void Close();

  int Handle() const { return socket_.Handle(); }
  bool HasTls() const { return ssl_ != nullptr; }

 private:
  // Maps the result of an SSL call; records the error code and whether the connection broke.
  TlsIo Outcome(int result);

  SSL* ssl_ = nullptr;
  TcpSocket socket_;
  int lastError_ = 0;
  bool broken_ = false;  // a fatal error happened: no close notification may follow
};

}  // namespace bridge_service
