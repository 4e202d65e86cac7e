#include <gtest/gtest.h>

#include <thread>

#include "frontend/desktop/src/app/image_proxy_service.h"
#include "platform/cef/src/cef_task.h"

namespace tovra {
namespace {

const std::string H = TOVRA_IMAGE_HOST;

TEST(ImageProxy, AllowList) {
  struct Case {
    std::string url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://" + H + "/a.png?x=1", true},
      {"https://cdn-" + H + "/a.png", true},
      {"https://cdn." + H + "/a.png", false},
      {"http://" + H + "/a.png", false},
      {"https://" + H + ":8443/a.png", false},
      {"https://u:p@" + H + "/a.png", false},
      {"https://" + H + "/a/..%2Fb.png", false},
      {"https://" + H + "/a%5Cb/..x", false},
      {"https://" + H + "//a.png", false},
      {"https://" + H + "/" + std::string(2047, 'a'), true},
      {"https://" + H + "/" + std::string(2048, 'a'), false},
      {"https://other.localhost/a.png", false},
      {"not a url", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImageProxyService::isAllowedUrl(c.url), c.allowed) << c.url.substr(0, 80);
}

// A request whose answer the test plays through the client.
class FakeRequest : public CefURLRequest {
 public:
  FakeRequest(CefRefPtr<CefRequest> r, CefRefPtr<CefURLRequestClient> c) : request_(r), client_(c) {}
  CefRefPtr<CefRequest> GetRequest() override { return request_; }
  CefRefPtr<CefURLRequestClient> GetClient() override { return client_; }
  Status GetRequestStatus() override { return status_; }
  CefRefPtr<CefResponse> GetResponse() override { return response_; }
  void Cancel() override {
    if (status_ == UR_IO_PENDING) {
      status_ = UR_CANCELED;
      client_->OnRequestComplete(this);
    }
  }
  void answer(int status, const std::string& mime, const std::string& body, int64_t announced = -1) {
    response_ = CefResponse::Create();
    response_->SetStatus(status);
    response_->SetMimeType(mime);
    client_->OnDownloadProgress(this, 0, announced);
    if (status_ != UR_IO_PENDING) return;
    for (size_t i = 0; i < body.size() && status_ == UR_IO_PENDING; i += 1 << 20)
      client_->OnDownloadData(this, body.data() + i, std::min<size_t>(1 << 20, body.size() - i));
    if (status_ != UR_IO_PENDING) return;
    status_ = UR_SUCCESS;
    client_->OnRequestComplete(this);
  }
  Status status_ = UR_IO_PENDING;
  CefRefPtr<CefRequest> request_;
  CefRefPtr<CefURLRequestClient> client_;
  CefRefPtr<CefResponse> response_;
};

class ImageProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cef::taskRunner(TID_UI).bindToCurrentThread();
    // An in-process host that ran before closes the runner when it goes.
    cef::taskRunner(TID_UI).reopen();
    cef::setUrlTransport([this](CefRefPtr<CefRequest> r, CefRefPtr<CefURLRequestClient> c) {
      CefRefPtr<FakeRequest> f = new FakeRequest(r, c);
      requests_.push_back(f);
      return CefRefPtr<CefURLRequest>(f);
    });
  }
  void TearDown() override {
    cef::setUrlTransport(nullptr);
    cef::taskRunner(TID_UI).advance(kImageFetchTimeoutMs + 1);
  }
  ImageData fetchNow(ImageProxyService& service, const std::string& url,
                     const std::function<void(FakeRequest&)>& play = nullptr) {
    ImageData got{-1, {}, {}};
    size_t before = requests_.size();
    service.fetch(url, [&](const ImageData& d) { got = d; });
    cef::taskRunner(TID_UI).runUntilIdle();
    if (requests_.size() > before && play) play(*requests_.back());
    cef::taskRunner(TID_UI).runUntilIdle();
    return got;
  }
  std::vector<CefRefPtr<FakeRequest>> requests_;
};

TEST_F(ImageProxyTest, AnswersCacheAndEviction) {
  ImageProxyService service;
  const std::string url = "https://" + H + "/a.png";
  struct Case {
    int status;
    std::string mime, body;
    int64_t announced;
    int gotStatus;
    std::string gotMime;
    bool gotBody;
  };
  const std::string big(kAvatarSizeLimit + 1, 'x');
  const Case cases[] = {
      {404, "text/html", "nf", -1, 404, "text/html", false},
      {200, "text/html", "<p>", -1, 502, "text/html", false},
      {200, "image/png", "", -1, 502, "image/png", false},
      {200, "", "raw", -1, 200, "", true},
      {200, "image/png", "x", 6 << 20, 0, "", false},
      {200, "image/png", big, -1, 0, "", false},
  };
  for (const auto& c : cases) {
    ImageData got = fetchNow(service, url + std::to_string(c.status) + c.mime + std::to_string(c.body.size()),
                             [&](FakeRequest& r) { r.answer(c.status, c.mime, c.body, c.announced); });
    EXPECT_EQ(got.status, c.gotStatus) << c.mime << c.body.size();
    EXPECT_EQ(got.mimeType, c.gotMime);
    EXPECT_EQ(!got.body.empty(), c.gotBody);
  }
  EXPECT_EQ(service.cachedEntries(), 1u);  // only the good image
  EXPECT_EQ(requests_.back()->request_->GetReferrerPolicy(), REFERRER_POLICY_ORIGIN);

  // Refused without a request; a good image is served from the cache the second time.
  size_t count = requests_.size();
  EXPECT_EQ(fetchNow(service, "http://" + H + "/a.png").status, 403);
  EXPECT_EQ(requests_.size(), count);
  auto good = [](FakeRequest& r) { r.answer(200, "image/png", "PNG"); };
  EXPECT_EQ(fetchNow(service, url, good).status, 200);
  EXPECT_EQ(fetchNow(service, url).body, "PNG");
  EXPECT_EQ(requests_.size(), count + 1);

  // A request that never answers is cancelled after the time-out and delivers status 0.
  ImageData late{-1, {}, {}};
  service.fetch("https://" + H + "/slow.png", [&](const ImageData& d) { late = d; });
  cef::taskRunner(TID_UI).runUntilIdle();
  EXPECT_EQ(late.status, -1);
  cef::taskRunner(TID_UI).advance(kImageFetchTimeoutMs);
  EXPECT_EQ(late.status, 0);

  // The 101st distinct image evicts the oldest.
  ImageProxyService fresh;
  for (int i = 0; i < 101; ++i) fetchNow(fresh, "https://" + H + "/" + std::to_string(i) + ".png", good);
  EXPECT_EQ(fresh.cachedEntries(), 100u);
  count = requests_.size();
  fetchNow(fresh, "https://" + H + "/100.png");
  EXPECT_EQ(requests_.size(), count);
  fetchNow(fresh, "https://" + H + "/0.png", good);
  EXPECT_EQ(requests_.size(), count + 1);
}

TEST_F(ImageProxyTest, RequestTheTransportRefusesAnswers502) {
  cef::setUrlTransport(nullptr);  // the built-in transport refuses URLs holding blanks
  ImageProxyService service;
  ImageData got = fetchNow(service, "https://" + H + "/a.png?q=a b");
  EXPECT_EQ(got.status, 502);
  EXPECT_EQ(got.body, "");
  EXPECT_EQ(service.cachedEntries(), 0u);
}

TEST_F(ImageProxyTest, CallbacksFromOtherThreadsRunOnTheUiThread) {
  ImageProxyService service;
  std::thread::id ranOn;
  std::thread caller([&] {
    service.fetch("http://refused/", [&](const ImageData&) { ranOn = std::this_thread::get_id(); });
  });
  caller.join();
  EXPECT_EQ(ranOn, std::thread::id());
  cef::taskRunner(TID_UI).runUntilIdle();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

}  // namespace
}  // namespace tovra
