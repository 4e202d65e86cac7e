#include "bridge_service/src/https_server.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <string_view>
#include <system_error>

#include "bridge_service/src/bridge_endpoints.h"
#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/src/bridge_log.h"
#include "bridge_service/src/handler_pool.h"
#include "bridge_service/src/server_loop.h"

namespace bridge_service {

namespace {

using Clock = std::chrono::steady_clock;

// The answer to a request whose web origin may not make it: no Access-Control-Allow-Origin, so the
// page cannot even read it.
HttpResponse RefusedOrigin() {
  HttpResponse refused = MakeJsonError(403, "Forbidden");
  refused.allow_origin.clear();
  return refused;
}

}  // namespace

std::string MakeKeyPem(const std::string& keyBase64) {
  static constexpr std::string_view kBegin = "-----BEGIN RSA PRIVATE KEY-----\n";
  static constexpr std::string_view kEnd = "-----END RSA PRIVATE KEY-----\n";
  std::string pem;
  // Sized once: a growing string would leave pieces of the key in the blocks it gives back.
  pem.reserve(kBegin.size() + keyBase64.size() + (keyBase64.size() + 63) / 64 + kEnd.size());
  pem += kBegin;
  for (size_t i = 0; i < keyBase64.size(); i += 64) {
    pem.append(keyBase64, i, 64);
    pem += "\n";
  }
  pem += kEnd;
  return pem;
}

HttpsServer::HttpsServer(ServerConfig config) : config_(std::move(config)) {
  InitWinsock();
}

HttpsServer::~HttpsServer() {
  Stop();
  {
    std::unique_lock<std::mutex> lock(delayedMutex_);
    delayedDone_.wait(lock, [this] { return pendingDelayedStops_ == 0; });
  }
  CleanupWinsock();
  tlsContext_.Free();
  if (listenSocket_.IsValid()) listenSocket_.Close();
  CleanseSecret(config_.key_base64);
}

bool HttpsServer::Start() {
  // Held throughout, so that a Stop from another thread (a signal) waits for a start in progress
  // instead of meeting a half-made server thread.
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  if (running_.load()) return true;
  if (!tlsContext_.Init()) {
    WriteLog(LogLevel::Error, "Failed to initialize TLS context");
    return false;
  }
  if (!tlsLoaded_) {
    if (config_.cert_path.empty() || config_.key_base64.empty()) {
      WriteLog(LogLevel::Error, "TLS certificate not configured (need cert_path and key_base64)");
      return false;
    }
    std::string certPem;
    if (!ReadFileToString(config_.cert_path, certPem)) {
      WriteLog(LogLevel::Error, "Failed to open certificate file: " + config_.cert_path);
      return false;
    }
    std::string keyPem = MakeKeyPem(config_.key_base64);
    tlsLoaded_ = tlsContext_.LoadCertificate(certPem, keyPem);
    CleanseSecret(keyPem);
    if (!tlsLoaded_) {
      WriteLog(LogLevel::Error, "Failed to load TLS certificate");
      return false;
    }
    // The context holds its own copy of the key from here on.
    CleanseSecret(config_.key_base64);
    WriteLog(LogLevel::Info, "TLS certificate loaded successfully");
  }

  if (!listenSocket_.Create()) {
    WriteLog(LogLevel::Error, "Failed to create socket: " + std::to_string(LastSocketError()));
    return false;
  }
  listenSocket_.SetReuseAddress(true);
  if (!BindWithFallback()) {
    WriteLog(LogLevel::Error, "Failed to bind to any port in range " + std::to_string(kFirstPort) + "-" +
                                  std::to_string(kLastPort));
    listenSocket_.Close();
    return false;
  }
  // The port actually bound: a configured port 0 lets the system choose.
  if (uint16_t bound = listenSocket_.LocalPort()) config_.port = bound;
  if (!listenSocket_.Listen(kMaxBacklog)) {
    WriteLog(LogLevel::Error, "Failed to listen: " + std::to_string(LastSocketError()));
    listenSocket_.Close();
    return false;
  }
  listenSocket_.SetNonBlocking(true);  // the loops share it; whoever comes second finds nothing
  running_.store(true);
  if (!StartLoops()) {
    running_.store(false);
    listenSocket_.Close();
    return false;
  }
  WriteLog(LogLevel::Info, "Started on https://" + config_.host + ":" + std::to_string(config_.port));
  WriteLog(LogLevel::Debug,
           "API endpoints: GET /health, GET /tovra/desktop/can-open-url, GET /tovra/desktop/open-url");
  return true;
}

bool HttpsServer::BindWithFallback() {
  if (listenSocket_.Bind(config_.host, config_.port)) return true;
  if (!config_.auto_select_port) return false;
  WriteLog(LogLevel::Info, "Port " + std::to_string(config_.port) +
                               " is occupied, searching for available port in range " +
                               std::to_string(kFirstPort) + "-" + std::to_string(kLastPort));
  for (uint32_t port = kFirstPort; port <= kLastPort; ++port) {
    if (port == config_.port) continue;
    if (listenSocket_.Bind(config_.host, static_cast<uint16_t>(port))) {
      config_.port = static_cast<uint16_t>(port);
      return true;
    }
  }
  return false;
}

bool HttpsServer::Stop() {
  std::lock_guard<std::mutex> lock(lifecycleMutex_);
  if (!running_.exchange(false)) return false;
  // Connections in service are finished first.
  StopLoops();
  listenSocket_.Close();
  WriteLog(LogLevel::Info, "Stopped");
  return true;
}

void HttpsServer::StartDelayedStop() {
  {
    std::lock_guard<std::mutex> lock(delayedMutex_);
    ++pendingDelayedStops_;
  }
  try {
    std::thread(&HttpsServer::DelayedStop, this).detach();
  } catch (...) {
    std::lock_guard<std::mutex> lock(delayedMutex_);
    --pendingDelayedStops_;
    delayedDone_.notify_all();
    throw;
  }
}

void HttpsServer::DelayedStop() {
  std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(100));
  Stop();
  std::lock_guard<std::mutex> lock(delayedMutex_);
  --pendingDelayedStops_;
  delayedDone_.notify_all();
}

bool HttpsServer::StartLoops() {
  unsigned processors = std::thread::hardware_concurrency();
  int count = std::clamp(static_cast<int>(processors), 1, kMaxServerLoops);
  handlers_ = std::make_unique<HandlerPool>(kMaxHandlerThreads);
  std::vector<ServerLoop*> loops;
  for (int i = 0; i < count; ++i) {
    loops_.push_back(std::make_unique<ServerLoop>(*this, tlsContext_, *handlers_));
    loops.push_back(loops_.back().get());
  }
  bool ready = true;
  for (auto& loop : loops_) ready = ready && loop->Init();
  if (!ready || !loops_.front()->AcceptFor(listenSocket_, loops, kMaxOpenConnections)) {
    WriteLog(LogLevel::Error, "Failed to create event loop: " + std::to_string(LastSocketError()));
    loops_.clear();
    handlers_.reset();
    return false;
  }
  try {
    for (auto& loop : loops_) loopThreads_.emplace_back(&ServerLoop::Run, loop.get());
  } catch (...) {
    StopLoops();
    running_.store(false);
    listenSocket_.Close();
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  }
  return true;
}

void HttpsServer::StopLoops() {
  for (auto& loop : loops_) loop->RequestStop();
  for (std::thread& thread : loopThreads_) thread.join();
  loopThreads_.clear();
  // Every answer a handler owed has been written by now.
  if (handlers_) handlers_->Stop();
  loops_.clear();
  handlers_.reset();
}

RequestHead CheckRequestHead(std::string& buffer) {
  size_t end = buffer.size() >= 4 ? buffer.find("\r\n\r\n") : std::string::npos;
  if (end != std::string::npos) {
    size_t headSize = end + 4;
    if (headSize > kMaxRequestHeadBytes) return RequestHead::kTooLarge;
    buffer.resize(headSize);
    return RequestHead::kComplete;
  }
  return buffer.size() >= kMaxRequestHeadBytes ? RequestHead::kTooLarge : RequestHead::kIncomplete;
}

bool MayBlock(const HttpRequest& request) {
  return request.method == "GET" &&
         (request.path == "/tovra/desktop/can-open-url" || request.path == "/tovra/desktop/open-url");
}

HttpResponse HttpsServer::Route(const HttpRequest& request) {
  if (request.method == "OPTIONS") {
    HttpResponse r;
    r.status = 204;
    r.content_type = "text/plain";
    r.allow_origin = "*";
    return r;
  }
  if (request.method != "GET") return MakeJsonError(405, "Method Not Allowed");
  try {
    if (request.path == "/health") return HandleHealth(*this, request);
    if (request.path == "/tovra/desktop/can-open-url") return HandleCanOpenUrl(*this, request);
    auto originHeader = request.headers.find("origin");
    const bool hasOrigin = originHeader != request.headers.end();
    const std::string origin = hasOrigin ? originHeader->second : std::string();
    if (request.path == "/tovra/desktop/open-url") {
      if (!IsAllowedOrigin(config_.allowed_origins, origin, request.GetQueryParam("domain")))
        return RefusedOrigin();
      HttpResponse response = HandleOpenUrl(*this, request);
      response.allow_origin = origin;
      return response;
    }
    if (request.path == "/shutdown") {
      // Any web page can send this without a preflight: only local programs (they send no Origin)
      // and the allowed web origins may stop the service.
      if (hasOrigin && !IsAllowedOriginHeader(config_.allowed_origins, origin)) return RefusedOrigin();
      return HandleShutdown(*this, request);
    }
  } catch (const std::exception& e) {
    WriteLog(LogLevel::Error, std::string("Request handler failed: ") + e.what());
    return MakeJsonError(500, "Internal Server Error");
  }
  return MakeJsonError(404, "Not Found");
}

}  // namespace bridge_service
