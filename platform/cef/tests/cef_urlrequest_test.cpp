#include "platform/cef/src/cef_urlrequest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/cef/src/cef_task.h"
#include "platform/cef/tests/loopback_tls_server.h"

namespace cef {
namespace {

const std::string kHost = "images.corvane.localhost";

// Records what a request tells its client, and on which thread.
class RecordingClient : public CefURLRequestClient {
 public:
  void OnRequestComplete(CefRefPtr<CefURLRequest> request) override {
    ++completions;
    status = request->GetRequestStatus();
    response = request->GetResponse();
    threadOk = threadOk && std::this_thread::get_id() == home;
  }
  void OnDownloadProgress(CefRefPtr<CefURLRequest> request, int64_t current, int64_t t) override {
    total = t;
    threadOk = threadOk && std::this_thread::get_id() == home;
    if (cancelAtProgress) request->Cancel();
  }
  void OnDownloadData(CefRefPtr<CefURLRequest>, const void* data, size_t length) override {
    body.append(static_cast<const char*>(data), length);
    ++chunks;
  }
  std::thread::id home = std::this_thread::get_id();
  bool threadOk = true;
  bool cancelAtProgress = false;
  int completions = 0, chunks = 0;
  int64_t total = -7;
  CefURLRequest::Status status = CefURLRequest::UR_UNKNOWN;
  CefRefPtr<CefResponse> response;
  std::string body;
  IMPLEMENT_REFCOUNTING(RecordingClient);
};

// Pumps the UI runner until the client completed (the transfer runs on its own thread).
bool waitForCompletion(const CefRefPtr<RecordingClient>& client) {
  for (int i = 0; i < 20000 && client->completions == 0; ++i) {
    if (taskRunner(TID_UI).runUntilIdle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  taskRunner(TID_UI).runUntilIdle();
  return client->completions == 1;
}

CefRefPtr<CefRequest> makeRequest(const std::string& url) {
  auto r = CefRequest::Create();
  r->SetURL(url);
  return r;
}

TEST(UrlRequest, RefusesUnsafeRequests) {
  taskRunner(TID_UI).bindToCurrentThread();
  struct Case {
    std::string url, method, headerName, headerValue;
  };
  const Case cases[] = {
      {"https://" + kHost + "/a b.png"},
      {"https://" + kHost + "/a.png?q=a b"},
      {"https://" + kHost + "/a.png?q=\t"},
      {"https://" + kHost + "/a.png\r\nX-Injected: 1"},
      {"https://" + kHost + "/a.png?\x7f"},
      {" https://" + kHost + "/a.png"},
      {"file:///etc/passwd"},
      {"ftp://" + kHost + "/a.png"},
      {"velquin://localhost/index.html"},
      {"data:text/plain,hello"},
      {"not a url"},
      {""},
      {"https://" + kHost + "/a.png", "GET X"},
      {"https://" + kHost + "/a.png", "GET", "X-A", "v\r\nX-Injected: 1"},
      {"https://" + kHost + "/a.png", "GET", "X A", "v"},
  };
  for (const auto& c : cases) {
    auto request = makeRequest(c.url);
    if (!c.method.empty()) request->SetMethod(c.method);
    if (!c.headerName.empty()) request->SetHeaderMap({{c.headerName, c.headerValue}});
    EXPECT_FALSE(CefURLRequest::Create(request, new RecordingClient())) << c.url << c.method << c.headerName;
  }
  EXPECT_FALSE(CefURLRequest::Create(nullptr, new RecordingClient()));
  EXPECT_FALSE(CefURLRequest::Create(makeRequest("https://" + kHost + "/"), nullptr));
}

class UrlRequestTls : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new test::LoopbackTlsServer();
    ASSERT_TRUE(server_->start({kHost})) << "openssl s_server did not start";
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    taskRunner(TID_UI).bindToCurrentThread();
    taskRunner(TID_UI).reopen();
    setNetworkSettings({server_->caFile(), {{kHost + ":443", server_->port()}}});
  }
  void TearDown() override { setNetworkSettings({}); }
  CefRefPtr<RecordingClient> get(const std::string& url, bool cancelAtProgress = false) {
    CefRefPtr<RecordingClient> client = new RecordingClient();
    client->cancelAtProgress = cancelAtProgress;
    auto request = CefURLRequest::Create(makeRequest(url), client);
    EXPECT_TRUE(request) << url;
    if (request) EXPECT_TRUE(waitForCompletion(client)) << url;
    return client;
  }
  static test::LoopbackTlsServer* server_;
};

test::LoopbackTlsServer* UrlRequestTls::server_ = nullptr;

TEST_F(UrlRequestTls, AnswersReachTheCreatingThread) {
  std::string big(700 * 1024, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + (i >> 10));
  server_->put("a.png", 200, "image/png; charset=binary", "PNG");
  server_->put("gone.png", 404, "text/html", "<p>no</p>");
  server_->put("big.bin", 200, "application/octet-stream", big);
  server_->put("empty.png", 200, "image/png", "");
  struct Case {
    std::string path;
    int status;
    std::string mime, body;
  };
  const Case cases[] = {
      {"a.png", 200, "image/png", "PNG"},
      {"gone.png", 404, "text/html", "<p>no</p>"},
      {"big.bin", 200, "application/octet-stream", big},
      {"empty.png", 200, "image/png", ""},
  };
  for (const auto& c : cases) {
    auto client = get("https://" + kHost + "/" + c.path);
    EXPECT_EQ(client->status, CefURLRequest::UR_SUCCESS) << c.path;
    ASSERT_TRUE(client->response) << c.path;
    EXPECT_EQ(client->response->GetStatus(), c.status) << c.path;
    EXPECT_EQ(client->response->GetMimeType().ToString(), c.mime) << c.path;
    EXPECT_EQ(client->response->GetHeaderByName("Content-Length").ToString(), std::to_string(c.body.size()));
    EXPECT_TRUE(client->body == c.body) << c.path << " got " << client->body.size() << " bytes";
    if (!c.body.empty()) EXPECT_EQ(client->total, static_cast<int64_t>(c.body.size())) << c.path;
    EXPECT_TRUE(client->threadOk) << c.path;
  }

  // A cancel from the first progress report ends the request without data.
  auto cancelled = get("https://" + kHost + "/big.bin", true);
  EXPECT_EQ(cancelled->status, CefURLRequest::UR_CANCELED);
  EXPECT_EQ(cancelled->chunks, 0);
  EXPECT_EQ(cancelled->total, static_cast<int64_t>(big.size()));
}

TEST_F(UrlRequestTls, TrustAndLoopbackNames) {
  server_->put("a.png", 200, "image/png", "PNG");
  // A name below .localhost reaches the loopback server at its own port without any mapping.
  setNetworkSettings({server_->caFile(), {}});
  auto direct = get("https://" + kHost + ":" + std::to_string(server_->port()) + "/a.png");
  EXPECT_EQ(direct->status, CefURLRequest::UR_SUCCESS);
  EXPECT_EQ(direct->body, "PNG");

  // Without the test authority the server is not trusted.
  setNetworkSettings({"", {{kHost + ":443", server_->port()}}});
  auto untrusted = get("https://" + kHost + "/a.png");
  EXPECT_EQ(untrusted->status, CefURLRequest::UR_FAILED);
  EXPECT_EQ(untrusted->body, "");

  // A name the certificate does not carry is refused too.
  setNetworkSettings({server_->caFile(), {{"other.localhost:443", server_->port()}}});
  auto wrongName = get("https://other.localhost/a.png");
  EXPECT_EQ(wrongName->status, CefURLRequest::UR_FAILED);
}

}  // namespace
}  // namespace cef
