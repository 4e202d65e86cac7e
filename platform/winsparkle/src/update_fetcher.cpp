#include "platform/winsparkle/src/update_fetcher.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include "platform/cef/src/cef_urlrequest.h"

namespace winsparkle {
namespace {

// Never destroyed: a worker may still wait on them while the process exits.
std::mutex& wakeMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}

std::condition_variable& wakeSignal() {
  static auto* signal = new std::condition_variable;
  return *signal;
}

// Shared by the waiting worker and the transport's callbacks. Once the worker has left, the
// callbacks no longer touch its handlers.
struct FetchState {
  std::mutex mutex;  // held while handlers run, and when the worker detaches
  const FetchHandlers* handlers = nullptr;
  bool stoppedByHandler = false;
  bool done = false;
};

class FetchClient : public CefURLRequestClient {
 public:
  explicit FetchClient(std::shared_ptr<FetchState> state) : state_(std::move(state)) {}

  void OnRequestComplete(CefRefPtr<CefURLRequest>) override {
    {
      std::lock_guard lock(wakeMutex());
      state_->done = true;
    }
    wakeSignal().notify_all();
  }
  void OnDownloadProgress(CefRefPtr<CefURLRequest>, int64_t current, int64_t total) override {
    std::lock_guard lock(state_->mutex);
    if (state_->handlers && state_->handlers->onProgress) state_->handlers->onProgress(current, total);
  }
  void OnDownloadData(CefRefPtr<CefURLRequest> request, const void* data, size_t length) override {
    bool keep = true;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->handlers || state_->stoppedByHandler) return;
      if (state_->handlers->onData) keep = state_->handlers->onData(static_cast<const char*>(data), length);
      if (!keep) state_->stoppedByHandler = true;
    }
    if (!keep && request) request->Cancel();
  }

 private:
  std::shared_ptr<FetchState> state_;
};

}  // namespace

void wakeFetches() {
  { std::lock_guard lock(wakeMutex()); }
  wakeSignal().notify_all();
}

FetchResult fetchUrl(const std::string& url, const FetchHandlers& handlers, const std::atomic<bool>& stop) {
  FetchResult result;
  auto state = std::make_shared<FetchState>();
  state->handlers = &handlers;
  CefRefPtr<CefRequest> request = CefRequest::Create();
  request->SetURL(url);
  request->SetMethod("GET");
  CefRefPtr<FetchClient> client = new FetchClient(state);
  CefRefPtr<CefURLRequest> urlRequest = CefURLRequest::Create(request, client.get());
  if (!urlRequest) {
    std::lock_guard lock(state->mutex);
    state->handlers = nullptr;
    result.error = "the request could not be started: " + url;
    return result;
  }
  {
    std::unique_lock lock(wakeMutex());
    wakeSignal().wait(lock, [&] { return state->done || stop.load(); });
  }
  bool completed = false;
  {
    std::lock_guard lock(wakeMutex());
    completed = state->done;
  }
  bool stoppedByHandler = false;
  {
    std::lock_guard lock(state->mutex);
    state->handlers = nullptr;
    stoppedByHandler = state->stoppedByHandler;
  }
  if (!completed) {
    urlRequest->Cancel();
    result.error = "cancelled";
    return result;
  }
  if (stoppedByHandler) {
    result.error = "download stopped";
    return result;
  }
  if (urlRequest->GetRequestStatus() != CefURLRequest::UR_SUCCESS) {
    result.error = "network error fetching " + url;
    return result;
  }
  CefRefPtr<CefResponse> response = urlRequest->GetResponse();
  int status = response ? response->GetStatus() : 0;
  if (status != 200) {
    result.error = "HTTP status " + std::to_string(status) + " fetching " + url;
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace winsparkle
