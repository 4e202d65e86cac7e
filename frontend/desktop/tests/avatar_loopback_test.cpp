// The avatar route and the image proxy against a real HTTPS server on the loopback interface,
// through the built-in URL request transport.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "frontend/desktop/src/app/image_proxy_service.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/tests/loopback_tls_server.h"

namespace tovra {
namespace {

const std::string kImageHost = TOVRA_IMAGE_HOST;

class RecordingCallback : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override {}
  int continued = 0;
};

// Pumps the UI runner until `done` holds; the transfers run on threads of their own.
template <class Pred>
bool pumpUntil(Pred done) {
  for (int i = 0; i < 20000 && !done(); ++i)
    if (cef::taskRunner(TID_UI).runUntilIdle() == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

struct RouteAnswer {
  int status = 0;
  std::string mime, body;
};

// One request for the avatar route, answered through the process-wide image proxy.
RouteAnswer viaRoute(const std::string& target) {
  CefRefPtr<TovraResourceHandler> handler = new TovraResourceHandler("/nonexistent");
  CefRefPtr<RecordingCallback> callback = new RecordingCallback();
  auto request = CefRequest::Create();
  request->SetURL("velquin://localhost/_avatar?u=" + target);
  bool handled = true;
  EXPECT_TRUE(handler->Open(request, handled, callback));
  if (!handled) EXPECT_TRUE(pumpUntil([&] { return callback->continued == 1; })) << target;
  auto response = CefResponse::Create();
  int64_t length = 0;
  CefString redirect;
  handler->GetResponseHeaders(response, length, redirect);
  RouteAnswer a{response->GetStatus(), response->GetMimeType().ToString(), {}};
  char buf[4096];
  int n = 0;
  while (handler->Read(buf, sizeof buf, n, nullptr)) a.body.append(buf, n);
  return a;
}

class AvatarLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.start({kImageHost})) << "openssl s_server did not start";
    cef::taskRunner(TID_UI).bindToCurrentThread();
    cef::taskRunner(TID_UI).reopen();
    cef::setNetworkSettings({server_.caFile(), {{kImageHost + ":443", server_.port()}}});
  }
  void TearDown() override {
    cef::setNetworkSettings({});
    cef::taskRunner(TID_UI).advance(kImageFetchTimeoutMs + 1);
  }
  cef::test::LoopbackTlsServer server_;
};

TEST_F(AvatarLoopback, RouteAnswers) {
  const std::string png = "\x89PNG\r\n\x1a\n-image-";
  server_.put("a.png", 200, "image/png", png);
  server_.put("gone.png", 404, "text/html", "<p>missing</p>");
  server_.put("page.png", 200, "text/html; charset=utf-8", "<p>a page</p>");
  server_.put("huge.png", 200, "image/png", std::string(6 << 20, 'x'));
  server_.put("unannounced.png", 200, "image/png", std::string(kAvatarSizeLimit + 1, 'y'), -1);
  server_.put("limit.png", 200, "image/png", std::string(kAvatarSizeLimit, 'z'), -1);
  server_.put("empty.png", 200, "image/png", "");
  server_.put("raw.png", 200, "", "raw");
  const std::string base = "https%3A%2F%2F" + kImageHost + "%2F";
  struct Case {
    std::string target;
    int status;
    std::string mime;
    size_t bodySize;
  };
  const Case cases[] = {
      {base + "a.png", 200, "image/png", png.size()},
      {base + "gone.png", 404, "text/html", 0},
      {base + "page.png", 502, "text/html", 0},
      {base + "huge.png", 502, "application/octet-stream", 0},
      {base + "unannounced.png", 502, "application/octet-stream", 0},
      {base + "limit.png", 200, "image/png", kAvatarSizeLimit},
      {base + "empty.png", 502, "image/png", 0},
      {base + "raw.png", 200, "application/octet-stream", 3},
      // Allowed by the proxy's list (the query is not examined) but refused by the transport.
      {base + "a.png%3Fq%3Da%20b", 502, "application/octet-stream", 0},
      {base + "a.png%3Fq%3D%0A", 502, "application/octet-stream", 0},
      {"https%3A%2F%2Fother.localhost%2Fa.png", 403, "text/plain", 0},
  };
  for (const auto& c : cases) {
    RouteAnswer a = viaRoute(c.target);
    EXPECT_EQ(a.status, c.status) << c.target;
    EXPECT_EQ(a.mime, c.mime) << c.target;
    EXPECT_EQ(a.body.size(), c.bodySize) << c.target;
  }
  EXPECT_EQ(viaRoute(base + "a.png").body, png);
}

TEST_F(AvatarLoopback, CacheEvictsTheOldest) {
  ImageProxyService service;
  auto fetch = [&](const std::string& name) {
    ImageData got{-1, {}, {}};
    service.fetch("https://" + kImageHost + "/" + name, [&](const ImageData& d) { got = d; });
    EXPECT_TRUE(pumpUntil([&] { return got.status != -1; })) << name;
    return got;
  };
  for (int i = 0; i <= 100; ++i)
    server_.put(std::to_string(i) + ".png", 200, "image/png", "img" + std::to_string(i));
  for (int i = 0; i <= 100; ++i) ASSERT_EQ(fetch(std::to_string(i) + ".png").status, 200) << i;
  EXPECT_EQ(service.cachedEntries(), 100u);
  // With the files gone, the server answers a plain-text error page (502 here): only cached
  // images still come back.
  for (int i = 0; i <= 100; ++i) std::filesystem::remove(server_.wwwDir() / (std::to_string(i) + ".png"));
  EXPECT_EQ(fetch("100.png").body, "img100");
  EXPECT_EQ(fetch("1.png").body, "img1");
  EXPECT_EQ(fetch("0.png").status, 502);
}

TEST_F(AvatarLoopback, SilentServerTimesOutOnTheVirtualClock) {
  // A listener that never accepts: the TLS handshake gets no answer.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  cef::setNetworkSettings({server_.caFile(), {{kImageHost + ":443", ntohs(addr.sin_port)}}});

  ImageProxyService service;
  ImageData got{-1, {}, {}};
  service.fetch("https://" + kImageHost + "/slow.png", [&](const ImageData& d) { got = d; });
  // Real time passes, the virtual clock does not: no answer yet.
  for (int i = 0; i < 200; ++i) {
    cef::taskRunner(TID_UI).runUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(got.status, -1);
  cef::taskRunner(TID_UI).advance(kImageFetchTimeoutMs - 1);
  EXPECT_EQ(got.status, -1);
  cef::taskRunner(TID_UI).advance(1);
  EXPECT_TRUE(pumpUntil([&] { return got.status != -1; }));
  EXPECT_EQ(got.status, 0);
  EXPECT_EQ(service.cachedEntries(), 0u);
  close(fd);
}

}  // namespace
}  // namespace tovra
