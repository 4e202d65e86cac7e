// The built-in URL request transport: http and https over libcurl (its GnuTLS build).
//
// A request runs curl_easy_perform on a detached thread that holds a reference to it. What the
// transfer produces (headers, data, the end) is posted as tasks to the CEF thread that created
// the request, in order, so the client sees CEF's sequence there: progress and data, then one
// OnRequestComplete. Cancel() is called on that thread; the transfer thread notices it in
// curl's progress callback and stops, and data still in flight is dropped.

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/cef/src/cef_parse_url.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/cef_urlrequest.h"

namespace cef {

namespace {

std::mutex& settingsMutex() {
  static std::mutex m;
  return m;
}

NetworkSettings& settingsStore() {
  static NetworkSettings s;
  return s;
}

// Data is handed to the client in pieces of at most this size.
constexpr size_t kDeliveryChunk = 256 * 1024;

bool isToken(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) &&
        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) == std::string_view::npos)
      return false;
  return true;
}

bool isHeaderValue(const std::string& s) {
  for (unsigned char c : s)
    if (c == '\r' || c == '\n' || c == 0) return false;
  return true;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return std::string(s.substr(b, e - b));
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The named thread the caller runs on, if any; the UI thread first, since in-process hosts bind
// several names to one thread.
std::optional<CefThreadId> currentNamedThread() {
  for (CefThreadId id : {TID_UI, TID_RENDERER, TID_IO, TID_FILE_USER_BLOCKING, TID_FILE_USER_VISIBLE,
                         TID_FILE_BACKGROUND, TID_PROCESS_LAUNCHER})
    if (CefCurrentlyOn(id)) return id;
  return std::nullopt;
}

class NetworkRequest : public CefURLRequest {
 public:
  NetworkRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefURLRequestClient> client,
                 NetworkSettings settings)
      : request_(std::move(request)),
        client_(std::move(client)),
        settings_(std::move(settings)),
        home_(currentNamedThread()) {}

  CefRefPtr<CefRequest> GetRequest() override { return request_; }
  CefRefPtr<CefURLRequestClient> GetClient() override { return client_; }
  Status GetRequestStatus() override { return status_; }
  CefRefPtr<CefResponse> GetResponse() override {
    std::lock_guard lock(mutex_);
    return response_;
  }
  void Cancel() override {
    Status pending = UR_IO_PENDING;
    if (status_.compare_exchange_strong(pending, UR_CANCELED)) cancelled_ = true;
  }

  void start() {
    CefRefPtr<NetworkRequest> self(this);
    std::thread([self] { self->run(); }).detach();
  }

 private:
  // Runs `fn` where the client lives.
  // Runs `fn` where the client lives; dropped when that thread's runner has closed.
  void deliver(std::function<void()> fn) {
    if (home_)
      CefPostTask(*home_, std::move(fn));
    else
      fn();
  }

  void run();
  void publishResponse(CURL* curl);
  void flush(bool force);

  static size_t onHeader(char* data, size_t size, size_t count, void* self);
  static size_t onWrite(char* data, size_t size, size_t count, void* self);
  static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefURLRequestClient> client_;
  const NetworkSettings settings_;
  const std::optional<CefThreadId> home_;
  std::atomic<Status> status_{UR_IO_PENDING};
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  CefRefPtr<CefResponse> response_;

  // Transfer thread only.
  CURL* curl_ = nullptr;
  std::string statusText_;
  CefResponse::HeaderMap headers_;
  bool published_ = false;
  std::string pending_;
  int64_t received_ = 0;
  int64_t total_ = -1;

  IMPLEMENT_REFCOUNTING(NetworkRequest);
};

size_t NetworkRequest::onHeader(char* data, size_t size, size_t count, void* p) {
  auto* self = static_cast<NetworkRequest*>(p);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new header block: an interim answer or a redirect came before.
    self->headers_.clear();
    size_t sp = line.find(' ');
    sp = sp == std::string_view::npos ? sp : line.find(' ', sp + 1);
    self->statusText_ = sp == std::string_view::npos ? std::string() : trim(line.substr(sp + 1));
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
    self->headers_.emplace(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

size_t NetworkRequest::onWrite(char* data, size_t size, size_t count, void* p) {
  auto* self = static_cast<NetworkRequest*>(p);
  if (self->cancelled_) return 0;
  if (!self->published_) self->publishResponse(self->curl_);
  self->pending_.append(data, size * count);
  self->flush(false);
  return size * count;
}

int NetworkRequest::onProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<NetworkRequest*>(p)->cancelled_ ? 1 : 0;
}

void NetworkRequest::publishResponse(CURL* curl) {
  published_ = true;
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  char* type = nullptr;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
  curl_off_t length = -1;
  curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  total_ = length;
  std::string mime =
      type ? lower(trim(std::string_view(type).substr(0, std::string_view(type).find(';')))) : "";
  CefRefPtr<CefResponse> response = CefResponse::Create();
  response->SetStatus(static_cast<int>(code));
  response->SetStatusText(statusText_);
  response->SetMimeType(mime);
  response->SetHeaderMap(headers_);
  std::lock_guard lock(mutex_);
  response_ = response;
}

void NetworkRequest::flush(bool force) {
  if (pending_.empty() || (!force && pending_.size() < kDeliveryChunk)) return;
  CefRefPtr<NetworkRequest> self(this);
  received_ += static_cast<int64_t>(pending_.size());
  deliver([self, data = std::move(pending_), current = received_, total = total_] {
    if (self->cancelled_) return;
    self->client_->OnDownloadProgress(self.get(), current, total);
    if (self->cancelled_) return;
    self->client_->OnDownloadData(self.get(), data.data(), data.size());
  });
  pending_.clear();
}

void NetworkRequest::run() {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  curl_ = curl;
  curl_slist* headerList = nullptr;
  curl_slist* connectTo = nullptr;
  const std::string url = request_->GetURL().ToString();
  const std::string method = request_->GetMethod().ToString();
  CURLcode result = CURLE_FAILED_INIT;
  if (curl) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (method == "HEAD")
      curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    else if (method != "GET")
      curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    CefRequest::HeaderMap headers;
    request_->GetHeaderMap(headers);
    for (const auto& [name, value] : headers)
      headerList = curl_slist_append(headerList, (name.ToString() + ": " + value.ToString()).c_str());
    if (headerList) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList);
    std::string referrer = request_->GetReferrerURL().ToString();
    if (!referrer.empty() && request_->GetReferrerPolicy() == REFERRER_POLICY_ORIGIN) {
      ParsedUrl parts;
      referrer = parseUrl(referrer, parts) ? parts.origin + "/" : std::string();
    }
    if (!referrer.empty()) curl_easy_setopt(curl, CURLOPT_REFERER, referrer.c_str());
    if (!settings_.caFile.empty()) {
      // Only the given authorities: the build's default certificate directory is left out.
      curl_easy_setopt(curl, CURLOPT_CAINFO, settings_.caFile.c_str());
      curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    for (const auto& [hostPort, port] : settings_.loopbackPorts)
      connectTo = curl_slist_append(connectTo, (hostPort + ":127.0.0.1:" + std::to_string(port)).c_str());
    if (connectTo) curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connectTo);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &NetworkRequest::onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &NetworkRequest::onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &NetworkRequest::onProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    result = curl_easy_perform(curl);
    if (result == CURLE_OK && !published_) publishResponse(curl);
    if (result == CURLE_OK) flush(true);
  }
  curl_slist_free_all(headerList);
  curl_slist_free_all(connectTo);
  if (curl) curl_easy_cleanup(curl);
  curl_ = nullptr;
  CefRefPtr<NetworkRequest> self(this);
  bool ok = result == CURLE_OK;
  deliver([self, ok] {
    Status pending = UR_IO_PENDING;
    self->status_.compare_exchange_strong(pending, ok ? UR_SUCCESS : UR_FAILED);
    self->client_->OnRequestComplete(self.get());
  });
}

}  // namespace

void setNetworkSettings(NetworkSettings settings) {
  std::lock_guard lock(settingsMutex());
  settingsStore() = std::move(settings);
}

NetworkSettings networkSettings() {
  std::lock_guard lock(settingsMutex());
  return settingsStore();
}

bool isAcceptableNetworkUrl(const std::string& url) {
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  ParsedUrl parts;
  if (!parseUrl(url, parts)) return false;
  return (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty();
}

CefRefPtr<CefURLRequest> createNetworkRequest(CefRefPtr<CefRequest> request,
                                              CefRefPtr<CefURLRequestClient> client) {
  if (!request || !client || !isAcceptableNetworkUrl(request->GetURL().ToString())) return nullptr;
  if (!isToken(request->GetMethod().ToString())) return nullptr;
  CefRequest::HeaderMap headers;
  request->GetHeaderMap(headers);
  for (const auto& [name, value] : headers)
    if (!isToken(name.ToString()) || !isHeaderValue(value.ToString())) return nullptr;
  if (!isHeaderValue(request->GetReferrerURL().ToString())) return nullptr;
  CefRefPtr<NetworkRequest> r = new NetworkRequest(request, client, networkSettings());
  r->start();
  return r.get();
}

}  // namespace cef
