#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "frontend/desktop/src/app/tovra_resource_handler.h"
#include "platform/cef/src/cef_uri.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

struct Answer {
  bool handled = false;
  bool opened = false;
  int status = 0;
  std::string mime, body;
  CefResponse::HeaderMap headers;
};

Answer fetch(CefRefPtr<CefResourceHandler> handler, const std::string& url,
             const std::string& method = "GET") {
  auto request = CefRequest::Create();
  request->SetURL(url);
  request->SetMethod(method);
  Answer a;
  a.opened = handler->Open(request, a.handled, nullptr);
  if (!a.handled) return a;
  auto response = CefResponse::Create();
  int64_t length = -1;
  CefString redirect;
  handler->GetResponseHeaders(response, length, redirect);
  a.status = response->GetStatus();
  a.mime = response->GetMimeType().ToString();
  response->GetHeaderMap(a.headers);
  char buf[3];
  int n = 0;
  while (handler->Read(buf, sizeof buf, n, nullptr)) a.body.append(buf, n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(length, static_cast<int64_t>(a.body.size()));
  return a;
}

class ResourceHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() / ("webroot-" + std::to_string(getpid()));
    root_ = base_ / "dist";
    fs::create_directories(root_ / "assets");
    std::ofstream(root_ / "index.html") << "<html>index</html>";
    std::ofstream(root_ / "titlebar.html") << "<html>bar</html>";
    std::ofstream(root_ / "assets" / "app.js") << "console.log(1);";
    std::ofstream(root_ / "FONT.WOFF2") << "f";
    std::ofstream(root_ / "empty.txt");
    std::ofstream(root_ / "a b.txt") << "spaced";
    std::ofstream(base_ / "secret.txt") << "secret";
    fs::create_symlink(base_ / "secret.txt", root_ / "link.txt");
  }
  void TearDown() override { fs::remove_all(base_); }
  Answer get(const std::string& url, const std::string& method = "GET") {
    return fetch(new TovraResourceHandler(root_.string()), url, method);
  }
  fs::path base_, root_;
};

TEST_F(ResourceHandlerTest, StatusesBodiesAndHeaders) {
  struct Case {
    std::string url;
    int status;
    std::string mime, body;
    std::string method = "GET";
  };
  const std::string L = "velquin://localhost";
  const Case cases[] = {
      {L + "/", 404, "", ""},
      {L + "/file/123", 200, "text/html", "<html>index</html>"},
      {L + "/file", 200, "text/html", "<html>index</html>"},
      {L + "/file/", 200, "text/html", "<html>index</html>"},
      {L + "/titlebar.html", 200, "text/html", "<html>bar</html>"},
      {L + "/assets/app.js?v=2", 200, "application/javascript", "console.log(1);"},
      {L + "/file/assets/app.js", 200, "application/javascript", "console.log(1);"},
      {L + "/a%20b.txt", 200, "text/plain", "spaced"},
      {L + "/FONT.WOFF2", 200, "application/octet-stream", "f"},
      {L + "/empty.txt", 200, "text/plain", ""},
      {L + "/..%2Fsecret.txt", 404, "", ""},
      {L + "/assets/..%2F..%2Fsecret.txt", 404, "", ""},
      {L + "/a%5Cb.txt", 404, "", ""},
      {L + "/c%3A/x.txt", 404, "", ""},
      {L + "/link.txt", 404, "", ""},
      {L + "/assets", 404, "", ""},
      {L + "/assets/..", 404, "", ""},
      {L + "/missing.js", 404, "", ""},
      {L + "/titlebar.html", 400, "", "", "POST"},
      {L + "/titlebar.html", 200, "text/html", "<html>bar</html>", "HEAD"},
  };
  for (const auto& c : cases) {
    Answer a = get(c.url, c.method);
    ASSERT_TRUE(a.handled && a.opened) << c.url;
    EXPECT_EQ(a.status, c.status) << c.url;
    EXPECT_EQ(a.mime, c.mime) << c.url;
    EXPECT_EQ(a.body, c.body) << c.url;
    auto has = [&](const char* name, const char* value) {
      auto range = a.headers.equal_range(name);
      for (auto it = range.first; it != range.second; ++it)
        if (it->second.ToString() == value) return true;
      return false;
    };
    EXPECT_TRUE(has("X-Content-Type-Options", "nosniff")) << c.url;
    bool html = c.mime == "text/html";
    EXPECT_EQ(has("Cache-Control", "no-store"), html || c.status >= 400) << c.url;
    EXPECT_EQ(has("Referrer-Policy", "no-referrer"), html) << c.url;
    EXPECT_EQ(a.headers.size(), 1u + (html || c.status >= 400) + html) << c.url;
  }
  // Outside the handled prefix the request is declined.
  Answer declined = get("velquin://localhost");
  EXPECT_FALSE(declined.handled);
  EXPECT_FALSE(declined.opened);
}

TEST(AvatarRoute, TargetExtraction) {
  struct Case {
    std::string url;
    bool ok;
    std::string target;
  };
  const std::string A = "velquin://localhost/_avatar?u=";
  const Case cases[] = {
      {A + "https%3A%2F%2Fimg.localhost%2Fa.png&size=2", true, "https://img.localhost/a.png"},
      {A + "https%3a%2f%2fimg.localhost/a+b.png#x", true, "https://img.localhost/a+b.png"},
      {A + "100%", true, "100%"},
      {A + "%4", true, "%4"},
      {A + "%zz", true, "%zz"},
      {A, false, ""},
      {A + "&size=2", false, ""},
      {"velquin://localhost/other?u=x", false, ""},
  };
  for (const auto& c : cases) {
    std::string target;
    EXPECT_EQ(extractAvatarTarget(c.url, target), c.ok) << c.url;
    if (c.ok) EXPECT_EQ(target, c.target) << c.url;
  }
}

class RecordingCallback : public CefCallback {
 public:
  void Continue() override { ++continued; }
  void Cancel() override {}
  int continued = 0;
};

TEST_F(ResourceHandlerTest, AvatarRouteAndRegistration) {
  const std::string url = "velquin://localhost/_avatar?u=https%3A%2F%2Fimg.localhost%2Fa.png";
  auto open = [&](const std::string& origin, CefRefPtr<TovraResourceHandler> handler, bool& handled,
                  CefRefPtr<CefCallback> callback) {
    auto request = CefRequest::Create();
    request->SetURL(url);
    if (!origin.empty()) request->SetHeaderMap({{"Origin", origin}});
    return handler->Open(request, handled, callback);
  };
  auto headersOf = [](CefRefPtr<TovraResourceHandler> handler) {
    auto response = CefResponse::Create();
    int64_t length = 0;
    CefString redirect;
    handler->GetResponseHeaders(response, length, redirect);
    return response;
  };

  // Without an image service nothing is allowed.
  EXPECT_EQ(get(url).status, 403);
  ImageData next;
  std::function<void(const ImageData&)> pending;
  setAvatarImageService(
      {[](const std::string& u) { return u.rfind("https://img.localhost/", 0) == 0; },
       [&](const std::string&, std::function<void(const ImageData&)> done) { pending = done; }});
  struct Case {
    std::string origin;
    ImageData image;
    int status;
    std::string mime, body;
  };
  const Case cases[] = {
      {"", {200, "image/png", "PNG"}, 200, "image/png", "PNG"},
      {"velquin://localhost", {200, "", "raw"}, 200, "application/octet-stream", "raw"},
      {"", {404, "text/html", ""}, 404, "text/html", ""},
      {"", {0, "", ""}, 502, "application/octet-stream", ""},
      {"https://evil.localhost", {}, 403, "text/plain", ""},
      {"null", {}, 403, "text/plain", ""},
  };
  for (const auto& c : cases) {
    CefRefPtr<TovraResourceHandler> handler = new TovraResourceHandler(root_.string());
    CefRefPtr<RecordingCallback> callback = new RecordingCallback();
    pending = nullptr;
    bool handled = true;
    ASSERT_TRUE(open(c.origin, handler, handled, callback));
    if (c.status != 403) {
      EXPECT_FALSE(handled);
      ASSERT_TRUE(pending);
      pending(c.image);
      EXPECT_EQ(callback->continued, 1);
    } else {
      EXPECT_TRUE(handled);
      EXPECT_FALSE(pending);
    }
    auto response = headersOf(handler);
    EXPECT_EQ(response->GetStatus(), c.status) << c.origin;
    EXPECT_EQ(response->GetMimeType().ToString(), c.mime) << c.origin;
    std::string body;
    char buf[4];
    int n = 0;
    while (handler->Read(buf, sizeof buf, n, nullptr)) body.append(buf, n);
    EXPECT_EQ(body, c.body) << c.origin;
  }
  // A request cancelled before the image arrives is never continued.
  CefRefPtr<TovraResourceHandler> handler = new TovraResourceHandler(root_.string());
  CefRefPtr<RecordingCallback> callback = new RecordingCallback();
  bool handled = true;
  open("", handler, handled, callback);
  handler->Cancel();
  pending({200, "image/png", "PNG"});
  EXPECT_EQ(callback->continued, 0);
  // A target outside the allow-list.
  Answer refused = get("velquin://localhost/_avatar?u=https%3A%2F%2Fother.localhost%2Fa.png");
  EXPECT_EQ(refused.status, 403);
  setAvatarImageService({});

  CefSchemeRegistrar registrar;
  registerCustomScheme(registrar);
  EXPECT_EQ(cef::customSchemeOptions("velquin"), 93);
  ASSERT_TRUE(registerSchemeHandlerFactory(root_.string()));
  auto factory = cef::schemeHandlerFactoryFor("velquin://localhost/titlebar.html");
  ASSERT_TRUE(factory);
  EXPECT_FALSE(cef::schemeHandlerFactoryFor("velquin://open?url=x"));
  Answer viaFactory =
      fetch(factory->Create(nullptr, nullptr, "velquin", nullptr), "velquin://localhost/titlebar.html");
  EXPECT_EQ(viaFactory.body, "<html>bar</html>");
  CefClearSchemeHandlerFactories();
}

TEST(ResourcePaths, ResolveAndDecode) {
  EXPECT_EQ(resolveResourcePath("", "a"), "");
  EXPECT_EQ(resolveResourcePath("/tmp", ""), "");
  EXPECT_EQ(resolveResourcePath("/tmp", "/etc/passwd"), "");
  EXPECT_EQ(resolveResourcePath("/tmp", std::string("a\0b", 3)), "");
  EXPECT_EQ(resolveResourcePath("/tmp", "a\nb"), "");
  EXPECT_EQ(resolveResourcePath("/tmp", "."), "");
  EXPECT_EQ(mimeTypeForPath("x.mjs"), "application/javascript");
  EXPECT_EQ(mimeTypeForPath("x.HTML"), "application/octet-stream");
  struct Case {
    std::string in;
    int rules;
    std::string out;
  };
  const Case cases[] = {
      {"a%20b+c", UU_SPACES, "a b+c"},
      {"a%20b", UU_NONE, "a%20b"},
      {"%2F%5C%3F%41%0A", UU_SPACES | UU_PATH_SEPARATORS | UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS,
       "/\\?A%0A"},
      {"%2F%3F", UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS, "%2F?"},
      {"a+b", UU_REPLACE_PLUS_WITH_SPACE, "a b"},
      {"%zz%4", UU_NORMAL, "%zz%4"},
  };
  for (const auto& c : cases) EXPECT_EQ(cef::uriDecode(c.in, c.rules), c.out) << c.in;
  EXPECT_EQ(CefURIEncode("a b/é", false).ToString(), "a%20b/%C3%A9");
  EXPECT_EQ(CefURIEncode("a b+", true).ToString(), "a+b%2B");
}

}  // namespace
}  // namespace tovra
