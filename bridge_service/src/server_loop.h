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

// One event-loop thread of the HTTPS server. It serves each of its connections without ever
// waiting on one: TLS handshake, request head, answer and close each advance as the socket allows,
// within the connection's own deadlines. Handlers that may block run on the handler pool and hand
// their answer back. One loop of the server also accepts, and gives each new connection to the
// loop with the fewest open (itself on a tie), so that no two threads contend for the listening
// socket; while the server's bound of open connections is reached it does not accept, and clients
// wait in the listen backlog.
class ServerLoop {
 public:
  ServerLoop(HttpsServer& server, const TlsContext& tls, HandlerPool& handlers);
  ~ServerLoop();
  ServerLoop(const ServerLoop&) = delete;
  ServerLoop& operator=(const ServerLoop&) = delete;

  // Makes the loop's descriptors; false (errno set) when the system refuses.
  bool Init();
  // Makes this loop the one that accepts on the non-blocking `listener`, for `loops` (this one
  // first), with at most `maxConnections` open over all of them. Before Run.
  bool AcceptFor(TcpSocket& listener, std::vector<ServerLoop*> loops, int maxConnections);
  // The thread body: serves until RequestStop, then finishes the open connections and returns.
  void Run();
  // Stops accepting; Run returns once the last open connection has ended. Any thread.
  void RequestStop();
  // Gives an accepted client to this loop. Any thread.
  void Adopt(TcpSocket client);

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
  // Takes what other threads left for the loop: new clients and answers.
  void TakeMail();
  // Writes the wake-up, under mailMutex_, when the mail was empty before.
  void WakeForMail(bool wasEmpty);
  bool MailEmpty() const { return answers_.empty() && adopted_.empty(); }

  void ExpireDeadlines();
  int NextTimeoutMs() const;
  void WatchListener(bool on);
  void UpdateListener();
  int TotalOpen() const;

  HttpsServer& server_;
  const TlsContext& tls_;
  HandlerPool& handlers_;
  // Set on the accepting loop only.
  TcpSocket* listener_ = nullptr;
  std::vector<ServerLoop*> loops_;
  int maxConnections_ = 0;
  size_t nextLoop_ = 0;

  int epoll_ = -1;
  int wake_ = -1;  // eventfd
  bool watchingListener_ = false;
  Clock::time_point acceptPausedUntil_{};  // after a failed accept
  std::atomic<bool> stopRequested_{false};

  // Connections given to this loop and not yet ended, including those still in the mail.
  std::atomic<int> open_{0};
  std::list<Connection> connections_;
  std::vector<std::list<Connection>::iterator> finished_;  // freed after each round of events
  // The 5-second limits of the handshake, the request head and the answer; the linger after it.
  DeadlineList ioDeadlines_;
  DeadlineList lingerDeadlines_;

  std::mutex mailMutex_;
  std::vector<std::pair<Connection*, std::string>> answers_;
  std::vector<TcpSocket> adopted_;
};

}  // namespace bridge_service
