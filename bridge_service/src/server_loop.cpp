#include "bridge_service/src/server_loop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>

#include "bridge_service/src/bridge_log.h"
#include "bridge_service/src/handler_pool.h"
#include "bridge_service/src/http_message.h"
#include "bridge_service/src/https_server.h"
#include "bridge_service/src/tls_connection.h"

namespace bridge_service {

namespace {
constexpr int kLingerMs = 1000;
constexpr size_t kLingerMaxBytes = 256 * 1024;
constexpr int kReadChunk = 4096;
// How long accepting pauses after a failed accept (descriptors exhausted, for instance), so that a
// lasting failure neither spins nor floods the log.
constexpr std::chrono::milliseconds kAcceptPause{20};
// Connections taken per readiness of the listening socket before the loop turns to its own.
constexpr int kAcceptBatch = 8;
constexpr int kMaxEvents = 64;
}  // namespace

struct ServerLoop::Connection : DeadlineList::Entry {
  enum class State { kHandshake, kReadingHead, kWorking, kWriting, kLingering, kClosed };
  State state = State::kHandshake;
  TlsConnection tls;
  std::string buffer;  // the request head read so far, then the answer's bytes
  size_t drained = 0;
  bool watchingWrites = false;
  std::list<Connection>::iterator self;
};

ServerLoop::ServerLoop(HttpsServer& server, const TlsContext& tls, HandlerPool& handlers)
    : server_(server),
      tls_(tls),
      handlers_(handlers),
      ioDeadlines_(std::chrono::milliseconds(kClientTimeoutMs)),
      lingerDeadlines_(std::chrono::milliseconds(kLingerMs)) {}

ServerLoop::~ServerLoop() {
  connections_.clear();
  adopted_.clear();  // handed over while the server stopped: closed unserved
  if (wake_ >= 0) ::close(wake_);
  if (epoll_ >= 0) ::close(epoll_);
}

bool ServerLoop::Init() {
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (epoll_ < 0) return false;
  wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) return false;
  epoll_event event{};
  event.events = EPOLLIN;
  event.data.ptr = WakeTag();
  return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &event) == 0;
}

bool ServerLoop::AcceptFor(TcpSocket& listener, std::vector<ServerLoop*> loops, int maxConnections) {
  listener_ = &listener;
  loops_ = std::move(loops);
  maxConnections_ = maxConnections;
  WatchListener(true);
  return watchingListener_;
}

void ServerLoop::RequestStop() {
  stopRequested_.store(true);
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof(one));
}

void ServerLoop::WakeForMail(bool wasEmpty) {
  // Written under the lock: the loop cannot take this mail, finish its last connection and close
  // the descriptor before the write is done. A wake-up is already pending when mail was waiting.
  if (!wasEmpty) return;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof(one));
}

void ServerLoop::Adopt(TcpSocket client) {
  open_.fetch_add(1);
  std::lock_guard<std::mutex> lock(mailMutex_);
  bool wasEmpty = MailEmpty();
  adopted_.push_back(std::move(client));
  WakeForMail(wasEmpty);
}

void ServerLoop::Run() {
  epoll_event events[kMaxEvents];
  while (!(stopRequested_.load() && open_.load() == 0)) {
    int n = ::epoll_wait(epoll_, events, kMaxEvents, NextTimeoutMs());
    for (int i = 0; i < n; ++i) {
      void* tag = events[i].data.ptr;
      if (tag == ListenerTag()) {
        AcceptConnections();
      } else if (tag == WakeTag()) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = ::read(wake_, &count, sizeof(count));
        TakeMail();
      } else {
        Advance(*static_cast<Connection*>(tag));
      }
    }
    ExpireDeadlines();
    for (auto it : finished_) connections_.erase(it);
    open_.fetch_sub(static_cast<int>(finished_.size()));
    finished_.clear();
    UpdateListener();
  }
  WatchListener(false);
}

void ServerLoop::WatchListener(bool on) {
  if (on == watchingListener_ || !listener_) return;
  if (on) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.ptr = ListenerTag();
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listener_->Handle(), &event) != 0) return;
  } else {
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listener_->Handle(), nullptr);
  }
  watchingListener_ = on;
}

int ServerLoop::TotalOpen() const {
  int total = 0;
  for (const ServerLoop* loop : loops_) total += loop->open_.load(std::memory_order_relaxed);
  return total;
}

void ServerLoop::UpdateListener() {
  if (!listener_) return;
  const bool paused = acceptPausedUntil_ != Clock::time_point{};
  if (paused && Clock::now() < acceptPausedUntil_) return;
  acceptPausedUntil_ = {};
  if (stopRequested_.load()) {
    WatchListener(false);
  } else if (TotalOpen() >= maxConnections_) {
    // Full: look again shortly (the other loops end their connections without telling this one).
    acceptPausedUntil_ = Clock::now() + kAcceptPause;
    WatchListener(false);
  } else {
    WatchListener(true);
  }
}

void ServerLoop::AcceptConnections() {
  for (int i = 0; i < kAcceptBatch; ++i) {
    if (stopRequested_.load() || TotalOpen() >= maxConnections_) return;
    TcpSocket client = listener_->AcceptNonBlocking();
    if (!client.IsValid()) {
      int error = LastSocketError();
      if (error == EAGAIN || error == EWOULDBLOCK) return;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (server_.IsRunning()) WriteLog(LogLevel::Error, "Accept failed: " + std::to_string(error));
      acceptPausedUntil_ = Clock::now() + kAcceptPause;
      WatchListener(false);
      return;
    }
    // The loop with the fewest open connections; this one on a tie, which needs no hand-over.
    ServerLoop* target = loops_.front();
    int fewest = target->open_.load(std::memory_order_relaxed);
    for (ServerLoop* loop : loops_) {
      int open = loop->open_.load(std::memory_order_relaxed);
      if (open < fewest) {
        target = loop;
        fewest = open;
      }
    }
    if (target == this) {
      open_.fetch_add(1);
      StartConnection(std::move(client));
    } else {
      target->Adopt(std::move(client));
    }
  }
}

void ServerLoop::StartConnection(TcpSocket client) {
  client.SetNoDelay(true);
  Connection& c = connections_.emplace_back();
  c.self = std::prev(connections_.end());
  ioDeadlines_.Arm(c, Clock::now());
  if (!c.tls.Begin(client, tls_)) {  // `client` closes itself
    Finish(c);
    return;
  }
  epoll_event event{};
  // Edge-triggered: every step runs until the socket would block, so no readiness is missed.
  event.events = EPOLLIN | EPOLLET;
  event.data.ptr = &c;
  if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, c.tls.Handle(), &event) != 0) {
    Finish(c);
    return;
  }
  // The client speaks first; the registration reports input that is already there.
}

void ServerLoop::WatchWrites(Connection& c) {
  if (c.watchingWrites) return;
  epoll_event event{};
  event.events = EPOLLIN | EPOLLOUT | EPOLLET;
  event.data.ptr = &c;
  if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.tls.Handle(), &event) == 0) c.watchingWrites = true;
}

void ServerLoop::Advance(Connection& c) {
  switch (c.state) {
    case Connection::State::kHandshake:
      switch (c.tls.Handshake()) {
        case TlsIo::kDone:
          c.state = Connection::State::kReadingHead;
          ioDeadlines_.Arm(c, Clock::now());
          HandleConnection(c);
          return;
        case TlsIo::kWantWrite:
          WatchWrites(c);
          return;
        case TlsIo::kWantRead:
          return;
        case TlsIo::kFailed:
          c.tls.AbandonHandshake();
          Finish(c);
          return;
      }
      return;
    case Connection::State::kReadingHead:
      HandleConnection(c);
      return;
    case Connection::State::kWriting:
      WriteAnswer(c);
      return;
    case Connection::State::kLingering:
      Drain(c);
      return;
    case Connection::State::kWorking:  // the answer comes from the handler pool
    case Connection::State::kClosed:
      return;
  }
}

void ServerLoop::HandleConnection(Connection& c) {
  char chunk[kReadChunk];
  while (true) {
    switch (CheckRequestHead(c.buffer)) {
      case RequestHead::kComplete:
        Dispatch(c);
        return;
      case RequestHead::kTooLarge:
        Answer(c, SerializeResponse(MakeJsonError(431, "Request Header Too Large")));
        return;
      case RequestHead::kIncomplete:
        break;
    }
    if (Clock::now() >= c.deadline()) {
      BeginClose(c);
      return;
    }
    int n = 0;
    switch (c.tls.Read(chunk, kReadChunk, n)) {
      case TlsIo::kDone:
        break;
      case TlsIo::kWantRead:
        return;
      case TlsIo::kWantWrite:
        WatchWrites(c);
        return;
      case TlsIo::kFailed:
        BeginClose(c);
        return;
    }
    c.buffer.append(chunk, static_cast<size_t>(n));
    if (Clock::now() >= c.deadline() && c.buffer.find("\r\n\r\n") == std::string::npos) {
      BeginClose(c);
      return;
    }
  }
}

void ServerLoop::Dispatch(Connection& c) {
  HttpRequest request;
  if (!ParseRequest(c.buffer, request)) {
    Answer(c, SerializeResponse(MakeJsonError(400, "Bad Request")));
    return;
  }
  if (!MayBlock(request)) {
    Answer(c, SerializeResponse(server_.Route(request)));
    return;
  }
  // The connection waits, with no deadline, until the handler is done; its input is left alone.
  c.state = Connection::State::kWorking;
  c.Disarm();
  Connection* target = &c;
  HttpsServer* server = &server_;
  auto job = [this, server, target, request] {
    PostAnswer(target, SerializeResponse(server->Route(request)));
  };
  if (!handlers_.Submit(job)) job();
}

void ServerLoop::PostAnswer(Connection* c, std::string bytes) {
  std::lock_guard<std::mutex> lock(mailMutex_);
  bool wasEmpty = MailEmpty();
  answers_.emplace_back(c, std::move(bytes));
  WakeForMail(wasEmpty);
}

void ServerLoop::TakeMail() {
  std::vector<std::pair<Connection*, std::string>> answers;
  std::vector<TcpSocket> adopted;
  {
    std::lock_guard<std::mutex> lock(mailMutex_);
    answers.swap(answers_);
    adopted.swap(adopted_);
  }
  for (TcpSocket& client : adopted) StartConnection(std::move(client));
  for (auto& [c, bytes] : answers) Answer(*c, std::move(bytes));
}

void ServerLoop::Answer(Connection& c, std::string bytes) {
  c.buffer = std::move(bytes);
  c.state = Connection::State::kWriting;
  ioDeadlines_.Arm(c, Clock::now());
  WriteAnswer(c);
}

void ServerLoop::WriteAnswer(Connection& c) {
  switch (c.tls.Write(c.buffer.data(), static_cast<int>(c.buffer.size()))) {
    case TlsIo::kWantWrite:
      WatchWrites(c);
      return;
    case TlsIo::kWantRead:
      return;
    case TlsIo::kDone:
    case TlsIo::kFailed:  // nothing more to do for this client either way
      BeginClose(c);
      return;
  }
}

void ServerLoop::BeginClose(Connection& c) {
  c.tls.ShutdownTls();
  // Closing a socket that still has unread input (the rest of an oversized head, a pipelined
  // request) makes the kernel send a reset, which can destroy the answer before the client has
  // read it. Half-close, then discard input until the client closes or a short bound passes.
  if (::shutdown(c.tls.Handle(), SHUT_WR) != 0) {
    Finish(c);
    return;
  }
  c.state = Connection::State::kLingering;
  c.buffer = std::string();
  c.drained = 0;
  lingerDeadlines_.Arm(c, Clock::now());
  Drain(c);
}

void ServerLoop::Drain(Connection& c) {
  char chunk[kReadChunk];
  while (c.drained < kLingerMaxBytes) {
    ssize_t n = ::recv(c.tls.Handle(), chunk, sizeof(chunk), 0);
    if (n > 0) {
      c.drained += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    break;  // the client closed, or the connection broke
  }
  Finish(c);
}

void ServerLoop::Finish(Connection& c) {
  if (c.state == Connection::State::kClosed) return;
  c.state = Connection::State::kClosed;
  c.Disarm();
  c.tls.Close();  // also leaves the epoll set
  c.buffer = std::string();
  finished_.push_back(c.self);
}

void ServerLoop::OnDeadline(Connection& c) {
  switch (c.state) {
    case Connection::State::kHandshake:
      c.tls.AbandonHandshake();
      Finish(c);
      return;
    case Connection::State::kReadingHead:
    case Connection::State::kWriting:
      BeginClose(c);
      return;
    default:
      Finish(c);
      return;
  }
}

void ServerLoop::ExpireDeadlines() {
  const auto now = Clock::now();
  for (DeadlineList* list : {&ioDeadlines_, &lingerDeadlines_}) {
    while (DeadlineList::Entry* e = list->Earliest()) {
      if (e->deadline() > now) break;
      OnDeadline(static_cast<Connection&>(*e));
    }
  }
}

int ServerLoop::NextTimeoutMs() const {
  Clock::time_point next = Clock::time_point::max();
  for (const DeadlineList* list : {&ioDeadlines_, &lingerDeadlines_}) {
    if (DeadlineList::Entry* e = list->Earliest()) next = std::min(next, e->deadline());
  }
  if (acceptPausedUntil_ != Clock::time_point{}) next = std::min(next, acceptPausedUntil_);
  if (next == Clock::time_point::max()) return -1;
  auto left = next - Clock::now();
  if (left <= Clock::duration::zero()) return 0;
  // Rounded up: waking before the deadline would only spin.
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

}  // namespace bridge_service
