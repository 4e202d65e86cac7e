#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/cef/src/cef_resource_handler.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/cef_urlrequest.h"
#include "platform/cef/src/page_loader.h"
#include "platform/cef/tests/loopback_tls_server.h"
#include "platform/cef/tests/test_app.h"

namespace cef {
namespace {

TEST(PageLoader, HtmlTitleAndScripts) {
  struct Case {
    std::string html, title;
    std::vector<std::string> scripts;  // "src:<src>" or the inline code
  };
  const Case cases[] = {
      {"<title>  Hello\n  page </title><script>a()</script>", "Hello page", {"a()"}},
      {"<html><head><script src='x.js'></script><script type='module'>m()</script>"
       "<script type='text/template'><p></script><script type=' TEXT/JavaScript '>b()</script>"
       "<script src=''></script></head><body><script>if (1 < 2 && 3 > 2) c('</p>')</script></body></html>",
       "",
       {"src:x.js", "b()", "if (1 < 2 && 3 > 2) c('</p>')"}},
      {"<title>first</title><title>second</title>", "first", {}},
      {"no markup at all", "", {}},
      {"", "", {}},
  };
  for (const auto& c : cases) {
    HtmlPage page;
    ASSERT_TRUE(parseHtmlPage(c.html, page)) << c.html;
    EXPECT_EQ(page.title, c.title) << c.html;
    std::vector<std::string> got;
    for (const auto& s : page.scripts) got.push_back(s.src.empty() ? s.code : "src:" + s.src);
    EXPECT_EQ(got, c.scripts) << c.html;
  }
  HtmlPage lines;
  ASSERT_TRUE(parseHtmlPage("<html>\n<head>\n\n<script>\nx()</script>", lines));
  ASSERT_EQ(lines.scripts.size(), 1u);
  EXPECT_EQ(lines.scripts[0].line, 4);
}

TEST(PageLoader, ResolvesReferencesAndDataUrls) {
  const std::pair<std::string, std::string> refs[] = {
      {"a.js", "https://h.localhost/dir/a.js"},
      {"../a.js", "https://h.localhost/a.js"},
      {"/x/./y/../a.js", "https://h.localhost/x/a.js"},
      {"//other.localhost/a.js", "https://other.localhost/a.js"},
      {"?q=1", "https://h.localhost/dir/page.html?q=1"},
      {"#f", "https://h.localhost/dir/page.html?p#f"},
      {" velquin://localhost/a.js\n", "velquin://localhost/a.js"},
      {"data:,x", "data:,x"},
  };
  for (const auto& [ref, want] : refs)
    EXPECT_EQ(resolveUrl("https://h.localhost/dir/page.html?p", ref), want) << ref;
  EXPECT_EQ(resolveUrl("velquin://localhost/file/1", "assets/a.js"), "velquin://localhost/file/assets/a.js");
  EXPECT_EQ(resolveUrl("data:text/html,x", "a.js"), "");

  struct Data {
    std::string url;
    bool ok;
    std::string mime, body;
  };
  const Data data[] = {
      {"data:,Hello%2C%20World", true, "text/plain", "Hello, World"},
      {"data:text/html;charset=utf-8,<p>x</p>", true, "text/html", "<p>x</p>"},
      {"data:application/octet-stream;base64,AAEC/w==", true, "application/octet-stream",
       std::string("\0\1\2\xff", 4)},
      {"DATA:;base64,SGk", true, "text/plain", "Hi"},
      {"data:;base64,S", false, "", ""},
      {"data:;base64,SG=k", false, "", ""},
      {"data:;base64,SG!k", false, "", ""},
      {"data:text/plain", false, "", ""},
  };
  for (const auto& d : data) {
    std::string mime, body;
    EXPECT_EQ(decodeDataUrl(d.url, mime, body), d.ok) << d.url;
    if (!d.ok) continue;
    EXPECT_EQ(mime, d.mime) << d.url;
    EXPECT_EQ(body, d.body) << d.url;
  }
}

// Files from memory; "slow/" paths answer only after a posted task.
class MemoryHandler : public CefResourceHandler {
 public:
  explicit MemoryHandler(const std::map<std::string, std::string>& files) : files_(files) {}
  bool Open(CefRefPtr<CefRequest> request, bool& handleRequest, CefRefPtr<CefCallback> callback) override {
    std::string url = request->GetURL().ToString();
    std::string path = url.substr(url.find('/', url.find("://") + 3));
    auto it = files_.find(path);
    status_ = it == files_.end() ? 404 : 200;
    body_ = it == files_.end() ? "" : it->second;
    mime_ = path.ends_with(".html")   ? "text/html"
            : path.ends_with(".json") ? "application/json"
                                      : "text/javascript";
    if (path.rfind("/slow/", 0) == 0) {
      handleRequest = false;
      CefPostTask(TID_UI, std::function<void()>([callback] { callback->Continue(); }));
    } else {
      handleRequest = true;
    }
    return true;
  }
  void GetResponseHeaders(CefRefPtr<CefResponse> response, int64_t& length, CefString&) override {
    response->SetStatus(status_);
    response->SetMimeType(mime_);
    response->SetHeaderMap({{"X-Test", "yes"}});
    length = static_cast<int64_t>(body_.size());
  }
  bool Read(void* out, int n, int& read, CefRefPtr<CefResourceReadCallback>) override {
    read = static_cast<int>(std::min<size_t>(n, body_.size() - offset_));
    std::memcpy(out, body_.data() + offset_, read);
    offset_ += read;
    return read > 0;
  }
  void Cancel() override {}

 private:
  const std::map<std::string, std::string>& files_;
  int status_ = 0;
  std::string mime_, body_;
  size_t offset_ = 0;
  IMPLEMENT_REFCOUNTING(MemoryHandler);
};

class MemoryFactory : public CefSchemeHandlerFactory {
 public:
  std::map<std::string, std::string> files;
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&,
                                       CefRefPtr<CefRequest>) override {
    return new MemoryHandler(files);
  }
  IMPLEMENT_REFCOUNTING(MemoryFactory);
};

// Pumps the host until the load reported its status.
int loadAndWait(InProcessHost& host, CefRefPtr<CefFrame> frame, const std::string& url) {
  int status = -1;
  host.loadUrl(frame, url, [&](int s) { status = s; });
  for (int i = 0; i < 20000 && status == -1; ++i)
    if (host.pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  host.pump();
  return status;
}

// Pumps until the expression is true in the frame (for answers that come over the network).
bool waitFor(InProcessHost& host, CefRefPtr<CefFrame> frame, const std::string& expr) {
  for (int i = 0; i < 20000; ++i) {
    if (test::eval(host, frame, "!!(" + expr + ")") == "true") return true;
    if (host.pump() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class PageLoadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // velquin is the scheme the URL parser reads as standard; here it is a fetch-enabled test scheme.
    clearCustomSchemes();
    CefSchemeRegistrar registrar;
    registrar.AddCustomScheme("velquin", CEF_SCHEME_OPTION_STANDARD | CEF_SCHEME_OPTION_FETCH_ENABLED);
    registrar.AddCustomScheme("tnofetch", CEF_SCHEME_OPTION_STANDARD);
  }
  void SetUp() override {
    factory_ = new MemoryFactory();
    CefRegisterSchemeHandlerFactory("velquin", "", factory_);
    CefRegisterSchemeHandlerFactory("tnofetch", "", factory_);
  }
  void TearDown() override { CefClearSchemeHandlerFactories(); }
  static void TearDownTestSuite() { clearCustomSchemes(); }
  CefRefPtr<MemoryFactory> factory_;
};

TEST_F(PageLoadTest, ScriptsRunInOrderAndFetchServesItsSchemes) {
  factory_->files = {
      {"/app/index.html",
       "<html><head><title>  Hello\n page </title>\n"
       "<script>window.order = ['inline1'];</script>\n"
       "<script src='a.js'></script>\n"
       "<script src='missing.js'></script>\n"
       "<script src='/slow/b.js'></script>\n"
       "<script src='data:text/javascript,order.push(%22data%22)'></script>\n"
       "<script>throw new Error('boom');</script>\n"
       "<script>order.push('inline2', document.title);\n"
       "  fetch('data.json').then((r) => { window.jsonStatus = r.status; window.header = "
       "r.headers.get('x-test');\n"
       "    return r.json(); }).then((j) => { window.fetched = j.v; });\n"
       "  fetch('/slow/none.json').then((r) => { window.missing = r.status + ':' + r.ok; });\n"
       "  fetch('tnofetch://x/app/data.json').catch((e) => { window.refused = e.message; });\n"
       "  fetch('data:,x').catch((e) => { window.refusedData = e.message; });\n"
       "</script></head><body></body></html>"},
      {"/app/a.js", "order.push('a');"},
      {"/slow/b.js", "order.push('b');"},
      {"/app/data.json", "{\"v\": 42}"},
  };
  auto app = CefRefPtr<test::TestApp>(new test::TestApp());
  InProcessHost host(app.get());
  auto browser = host.createBrowser("about:blank");
  auto frame = browser->GetMainFrame();
  EXPECT_EQ(loadAndWait(host, frame, "velquin://site/app/index.html"), 200);
  auto r = host.rendererFrame(frame);
  EXPECT_EQ(test::eval(host, r, "order"), R"(["inline1","a","b","data","inline2","Hello page"])");
  EXPECT_EQ(test::eval(host, r, "document.title"), "Hello page");
  EXPECT_EQ(test::eval(host, r, "location.href"), "velquin://site/app/index.html");
  ASSERT_EQ(app->exceptions.size(), 1u);
  EXPECT_NE(app->exceptions[0]->GetMessage().ToString().find("boom"), std::string::npos);
  EXPECT_EQ(test::eval(host, r, "[fetched, jsonStatus, header, missing, refused, refusedData]"),
            R"([42,200,"yes","404:false","Failed to fetch","Failed to fetch"])");

  // A missing document loads nothing; a data: document runs too.
  EXPECT_EQ(loadAndWait(host, frame, "tnofetch://x/none.html"), 404);
  EXPECT_EQ(test::eval(host, r, "typeof order"), "undefined");
  EXPECT_EQ(loadAndWait(host, frame, "data:text/html,<title>d</title><script>window.ran = 1</script>"), 200);
  EXPECT_EQ(test::eval(host, r, "[document.title, ran]"), R"(["d",1])");
  EXPECT_EQ(loadAndWait(host, frame, "unknown://x/"), 0);
}

TEST_F(PageLoadTest, HttpsPagesOverTheNetwork) {
  const std::string host443 = "app.corvane.localhost";
  test::LoopbackTlsServer server;
  ASSERT_TRUE(server.start({host443})) << "openssl s_server did not start";
  setNetworkSettings({server.caFile(), {{host443 + ":443", server.port()}}});
  server.put("index.html", 200, "text/html; charset=utf-8",
             "<title>net</title><script src='app.js'></script>"
             "<script>fetch('asset.bin').then((r) => r.arrayBuffer()).then((b) => {"
             " window.bytes = Array.from(new Uint8Array(b)); });"
             " fetch('velquin://site/app/data.json').then((r) => r.text()).then((t) => { window.cross = t; "
             "});</script>");
  server.put("app.js", 200, "text/javascript", "window.fromNet = location.origin;");
  server.put("asset.bin", 200, "application/octet-stream", std::string("\0\xff\x10", 3));
  factory_->files = {{"/app/data.json", "{}"}};

  auto app = CefRefPtr<test::TestApp>(new test::TestApp());
  InProcessHost host(app.get());
  auto frame = host.createBrowser("about:blank")->GetMainFrame();
  EXPECT_EQ(loadAndWait(host, frame, "https://" + host443 + "/index.html"), 200);
  auto r = host.rendererFrame(frame);
  ASSERT_TRUE(waitFor(host, r, "window.bytes && window.cross"));
  EXPECT_EQ(test::eval(host, r, "[document.title, fromNet, bytes, cross]"),
            R"(["net","https://app.corvane.localhost",[0,255,16],"{}"])");
  setNetworkSettings({});
}

}  // namespace
}  // namespace cef
