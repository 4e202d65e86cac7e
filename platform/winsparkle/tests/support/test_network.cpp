#include "platform/winsparkle/tests/support/test_network.h"

#include <algorithm>
#include <atomic>

namespace winsparkle::testing {

class TestRequest : public CefURLRequest {
 public:
  TestRequest(CefRefPtr<CefRequest> request, CefRefPtr<CefURLRequestClient> client)
      : request_(request), client_(client) {}
  CefRefPtr<CefRequest> GetRequest() override { return request_; }
  CefRefPtr<CefURLRequestClient> GetClient() override { return client_; }
  Status GetRequestStatus() override { return status_; }
  CefRefPtr<CefResponse> GetResponse() override { return response_; }
  void Cancel() override { cancelled_ = true; }

  void run(TestNetwork* network, bool known, const Answer& answer) {
    CefRefPtr<CefURLRequest> self(this);
    if (known && answer.held) network->waitUntilReleased();
    if (!known) {
      status_ = UR_FAILED;
      client_->OnRequestComplete(self);
      return;
    }
    response_ = CefResponse::Create();
    response_->SetStatus(answer.status);
    const size_t piece = 4096;
    int64_t total = static_cast<int64_t>(answer.body.size());
    for (size_t at = 0; at < answer.body.size() && !cancelled_; at += piece) {
      size_t n = std::min(piece, answer.body.size() - at);
      client_->OnDownloadData(self, answer.body.data() + at, n);
      client_->OnDownloadProgress(self, static_cast<int64_t>(at + n), total);
    }
    status_ = cancelled_ ? UR_CANCELED : UR_SUCCESS;
    client_->OnRequestComplete(self);
  }

 private:
  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefURLRequestClient> client_;
  CefRefPtr<CefResponse> response_;
  std::atomic<Status> status_{UR_IO_PENDING};
  std::atomic<bool> cancelled_{false};
};

TestNetwork::TestNetwork() {
  cef::setUrlTransport([this](CefRefPtr<CefRequest> request, CefRefPtr<CefURLRequestClient> client) {
    CefRefPtr<TestRequest> created = new TestRequest(request, client);
    std::string url = request->GetURL();
    std::lock_guard lock(mutex_);
    requested_.push_back(url);
    auto it = answers_.find(url);
    bool known = it != answers_.end();
    Answer answer = known ? it->second : Answer{};
    threads_.emplace_back([this, created, known, answer] { created->run(this, known, answer); });
    return CefRefPtr<CefURLRequest>(created.get());
  });
}

TestNetwork::~TestNetwork() {
  cef::setUrlTransport(nullptr);
  release();
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
}

void TestNetwork::release() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  released_.notify_all();
}

bool TestNetwork::waitUntilReleased() {
  std::unique_lock lock(mutex_);
  released_.wait(lock, [this] { return open_; });
  return true;
}

void TestNetwork::serve(const std::string& url, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[url] = std::move(answer);
}

std::vector<std::string> TestNetwork::requestedUrls() const {
  std::lock_guard lock(mutex_);
  return requested_;
}

}  // namespace winsparkle::testing
