#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bridge_service/src/http_message.h"
#include "bridge_service/src/tcp_socket.h"
#include "bridge_service/src/tls_context.h"

namespace bridge_service {

class HandlerPool;
class ServerLoop;

// The fallback range searched when the configured port is busy.
inline constexpr uint16_t kFirstPort = 51551;
inline constexpr uint16_t kLastPort = 51560;
inline constexpr size_t kMaxRequestHeadBytes = 65536;
// Bounds of one connection: the TLS handshake, the reading of the request head and the writing of
// the answer each get this long.
inline constexpr int kClientTimeoutMs = 5000;
// Connections open at once, at most, over all of the server's event loops. While this many are
// open, the next client waits in the listen backlog.
inline constexpr int kMaxOpenConnections = 512;
// Event-loop threads: one per processor, up to this many.
inline constexpr int kMaxServerLoops = 4;
// Threads that run handlers which may block, at most.
inline constexpr int kMaxHandlerThreads = 16;

// One web origin allowed to ask for a document to be opened: the Origin header exactly as a browser
// sends it ("https://host") and the bare host the page sends as its domain parameter.
struct AllowedOrigin {
  std::string origin;
  std::string host;
};
// Production, staging and test deployments of the web site, in the order they are compared.
using AllowedOriginTable = std::array<AllowedOrigin, 3>;

struct ServerConfig {
  uint16_t port = kFirstPort;  // in the server's copy, the port actually bound after Start
  std::string host = "127.0.0.1";
  bool auto_select_port = false;
  // When set, open-url calls it with the decoded URL instead of opening the link itself. Called on
  // the handler threads, possibly by several at once.
  std::function<bool(const std::string&)> open_url_callback;
  std::string cert_path;  // PEM file; only its first certificate is used
  // RSA private key, Base64 of its PKCS#1 DER, one line. The server's copy is wiped as soon as the
  // TLS context holds the key.
  std::string key_base64;
  AllowedOriginTable allowed_origins;
};

// What the bytes of a request read so far call for. kComplete cuts `buffer` to the head, up to and
// including its first blank line (anything after it is dropped); kTooLarge: the head is longer than
// kMaxRequestHeadBytes, or that many bytes hold no end of the head.
enum class RequestHead { kIncomplete, kComplete, kTooLarge };
RequestHead CheckRequestHead(std::string& buffer);

// Whether answering `request` may block (it reads the login state and the install, or hands a link
// to the shell or the embedder's callback), so that it must not run on an event loop.
bool MayBlock(const HttpRequest& request);

// PEM text of an RSA private key given as one line of Base64 of its PKCS#1 DER: the begin marker,
// the Base64 in lines of 64 characters (the last may be shorter), the end marker.
std::string MakeKeyPem(const std::string& keyBase64);

// The local HTTPS endpoint, one request per connection. A few event-loop threads (ServerLoop) share
// the listening socket and serve up to kMaxOpenConnections at once without waiting on any one of
// them, each within its own deadlines, so that a slow client never delays another; handlers that
// may block run on a pool of handler threads. Start/Stop/IsRunning may be called from any thread
// but the server's own; handlers run on the loops and the handler threads, possibly several at
// once. The configuration and the TLS context are written only by Start before the threads exist;
// Start and Stop exclude each other.
class HttpsServer {
 public:
  explicit HttpsServer(ServerConfig config);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  // True when the server runs afterwards (also when it ran already).
  bool Start();
  // True when this call stopped a running server. A concurrent second caller returns false once
  // the first has finished stopping.
  bool Stop();
  bool IsRunning() const { return running_.load(); }

  const ServerConfig& config() const { return config_; }
  uint16_t port() const { return config_.port; }

  // Answers one parsed request.
  HttpResponse Route(const HttpRequest& request);
  // Runs DelayedStop on a detached thread of its own; throws std::system_error when the thread
  // cannot be started. The destructor waits for such threads.
  void StartDelayedStop();

 private:
  // Body of the thread of StartDelayedStop: waits 100 ms on the monotonic clock, then stops.
  void DelayedStop();
  bool BindWithFallback();
  // Makes the handler pool and the loops and starts the loops' threads; false (with an Error line)
  // when the system refuses a loop's descriptors. Throws std::system_error when a thread cannot be
  // started. Either failure leaves no loop behind.
  bool StartLoops();
  // Asks the loops to stop, waits until their open connections have ended, and joins them.
  void StopLoops();

  ServerConfig config_;
  std::atomic<bool> running_{false};
  TcpSocket listenSocket_;
  TlsContext tlsContext_;
  // The context holds the certificate and key; a later Start (after Stop) reuses them, since the
  // key text has been wiped.
  bool tlsLoaded_ = false;

  std::unique_ptr<HandlerPool> handlers_;
  std::vector<std::unique_ptr<ServerLoop>> loops_;
  std::vector<std::thread> loopThreads_;

  // Serialises Start and Stop: a second Stop waits until the first has joined the server's threads.
  std::mutex lifecycleMutex_;
  std::mutex delayedMutex_;
  std::condition_variable delayedDone_;
  int pendingDelayedStops_ = 0;
};

}  // namespace bridge_service
