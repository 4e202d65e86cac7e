#pragma once

#include <atomic>
#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bridge_service/src/deadline_list.h"
#include "bridge_service/src/tcp_socket.h"

namespace bridge_service {

class HandlerPool;
class HttpsServer;
class TlsContext;

// One event-loop thread of the HTTPS server. It accepts from the listening socket it shares with
// the server's other loops and serves each of its connections without ever waiting on one: TLS
// handshake, request head, answer and close each advance as the socket allows, within the
// connection's own deadlines. Handlers that may block run on the handler pool and hand their
// answer back. At most `maxConnections` are open at once; beyond that the loop stops accepting
// and clients wait in the listen backlog.
class ServerLoop {
 public:
  ServerLoop(HttpsServer& server, const TlsContext& tls, HandlerPool& handlers, TcpSocket& listener,
             int maxConnections);
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  // Makes the loop's descriptors; false (errno set) when the system refuses.
  bool Init();
  // The thread body: serves until RequestStop, then finishes the open connections and returns.
  void Run();
  // Stops accepting; Run returns once the last open connection has ended. Any thread.
  void RequestStop();

  struct Connection;

 private:
  using Clock = DeadlineList::Clock;

  // Epoll data of the two descriptors that are not connections.
  void* ListenerTag() { return &listener_; }
  void* WakeTag() { return this; }

  void AcceptConnections();
  void StartConnection(TcpSocket client);
  void Advance(Connection& c);
  // Reads the request head until it is complete, too large or the deadline has passed.
  void HandleConnection(Connection& c);
  // Answers a complete head, here or on the handler pool.
  void Dispatch(Connection& c);
  void Answer(Connection& c, std::string bytes);
  void WriteAnswer(Connection& c);
  // Close notification, then half-close and discard input until the client closes.
  void BeginClose(Connection& c);
  void Drain(Connection& c);
  void Finish(Connection& c);
  void OnDeadline(Connection& c);
  void WatchWrites(Connection& c);

  // Called on a handler thread: queues the answer's bytes for `c` and wakes the loop.
  void PostAnswer(Connection* c, std::string bytes);
  void TakeAnswers();

  void ExpireDeadlines();
  int NextTimeoutMs() const;
  void WatchListener(bool on);
  void UpdateListener();

  HttpsServer& server_;
  const TlsContext& tls_;
  HandlerPool& handlers_;
  TcpSocket& listener_;
  const int maxConnections_;

  int epoll_ = -1;
  int wake_ = -1;  // eventfd
  bool watchingListener_ = false;
  Clock::time_point acceptPausedUntil_{};  // after a failed accept
  std::atomic<bool> stopRequested_{false};

  std::list<Connection> connections_;
  std::vector<std::list<Connection>::iterator> finished_;  // freed after each round of events
  // The 5-second limits of the handshake, the request head and the answer; the linger after it.
  DeadlineList ioDeadlines_;
  DeadlineList lingerDeadlines_;

  std::mutex answersMutex_;
  std::vector<std::pair<Connection*, std::string>> answers_;
};

}  // namespace bridge_service
