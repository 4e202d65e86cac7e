#include "bridge_service/src/https_server.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "bridge_service/src/bridge_endpoints.h"
#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/tests/bridge_test_support.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/shell_open.h"

using namespace bridge_service;
using namespace bridge_test;

namespace {

const char kOrigin[] = "https://web.example";
const char kHost[] = "web.example";

class HttpsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(platform::kLocalAppDataEnv, (tmp_.path() + "/localdata").c_str(), 1);
    // A complete install around a made-up executable, so that the deployment checks pass.
    WriteFile(tmp_.path() + "/app/bridge/TovraBridge", "exe");
    WriteFile(tmp_.path() + "/app/Tovra", "app");
    WriteFile(tmp_.path() + "/app/Tovra.version", "ProductVersion=2.40.1\n");
    SetExecutablePathForTesting(tmp_.path() + "/app/bridge/TovraBridge");
    id_ = Identity("a");
  }
  void TearDown() override {
    SetExecutablePathForTesting("");
    ::unsetenv(platform::kLocalAppDataEnv);
  }
  ServerConfig config() const {
    ServerConfig c;
    c.port = 0;  // the system picks a free port; the fallback range stays free for other tests
    c.cert_path = id_.certPath();
    c.key_base64 = id_.keyBase64();
    c.allowed_origins[0] = {"https://prod.example", "prod.example"};
    c.allowed_origins[2] = {kOrigin, kHost};
    return c;
  }
  std::string log() const { return ReadFile(tmp_.path() + "/localdata/Tovra/bridge.log"); }
  void writeState(const std::string& domain, const std::string& user, int64_t exp) {
    WriteFile(tmp_.path() + "/localdata/Tovra/bridge_state.json",
              StateFileText(domain, user, std::to_string(exp)));
  }
  static HttpRequest Get(const std::string& head) {
    HttpRequest r;
    EXPECT_TRUE(ParseRequest(head, r)) << head;
    return r;
  }
  TempDir tmp_;
  TestIdentity id_;
};

TEST_F(HttpsServerTest, KeyPemWrapping) {
  EXPECT_EQ(MakeKeyPem(std::string(128, 'A')), "-----BEGIN RSA PRIVATE KEY-----\n" + std::string(64, 'A') +
                                                   "\n" + std::string(64, 'A') +
                                                   "\n-----END RSA PRIVATE KEY-----\n");
  std::string pem = MakeKeyPem(std::string(1592, 'B'));
  EXPECT_EQ(std::count(pem.begin(), pem.end(), '\n'), 27);
  EXPECT_NE(pem.find("\n" + std::string(56, 'B') + "\n-----END"), std::string::npos);
}

TEST_F(HttpsServerTest, StartStopLifecycle) {
  HttpsServer server(config());
  EXPECT_FALSE(server.IsRunning());
  EXPECT_FALSE(server.Stop());
  ASSERT_TRUE(server.Start());
  uint16_t port = server.port();
  EXPECT_NE(port, 0);
  EXPECT_TRUE(server.Start());  // already running: no second thread or socket
  EXPECT_EQ(server.port(), port);
  EXPECT_EQ(Curl(id_.certPath(), port, "/health").status, 200);
  EXPECT_TRUE(server.Stop());
  EXPECT_FALSE(server.IsRunning());
  EXPECT_FALSE(server.Stop());
  std::string text = log();
  EXPECT_NE(text.find("[INFO] Started on https://127.0.0.1:" + std::to_string(port) + "\n"),
            std::string::npos);
  EXPECT_NE(text.find("[DEBUG] API endpoints: GET /health, GET /tovra/desktop/can-open-url, GET "
                      "/tovra/desktop/open-url\n"),
            std::string::npos);
  EXPECT_EQ(text.find("Stopped"), text.rfind("Stopped"));  // the second Stop logged nothing
  ASSERT_TRUE(server.Start());                             // a stopped server starts again on a new socket
  EXPECT_EQ(Curl(id_.certPath(), server.port(), "/health").status, 200);
}

TEST_F(HttpsServerTest, StartFailuresAreLogged) {
  std::string certA = id_.certPath();
  TestIdentity b = Identity("b");
  WriteFile(tmp_.path() + "/garbage.pem", "not a certificate");
  struct Case {
    std::string cert, key;
    std::vector<std::string> lines;
  } cases[] = {
      {"", id_.keyBase64(), {"[ERROR] TLS certificate not configured (need cert_path and key_base64)"}},
      {certA, "", {"[ERROR] TLS certificate not configured (need cert_path and key_base64)"}},
      {tmp_.path() + "/missing.pem",
       id_.keyBase64(),
       {"[ERROR] Failed to open certificate file: " + tmp_.path() + "/missing.pem"}},
      {tmp_.path() + "/garbage.pem",
       id_.keyBase64(),
       {"[ERROR] TLS: Failed to parse certificate", "[ERROR] Failed to load TLS certificate"}},
      {certA,
       "bm90IGEga2V5",
       {"[ERROR] TLS: Failed to parse private key", "[ERROR] Failed to load TLS certificate"}},
      {certA,
       b.keyBase64(),
       {"[ERROR] TLS: Private key does not match certificate", "[ERROR] Failed to load TLS certificate"}},
  };
  for (const auto& c : cases) {
    fs::remove(tmp_.path() + "/localdata/Tovra/bridge.log");
    ServerConfig cfg = config();
    cfg.cert_path = c.cert;
    cfg.key_base64 = c.key;
    HttpsServer server(cfg);
    EXPECT_FALSE(server.Start());
    EXPECT_FALSE(server.IsRunning());
    std::string text = log();
    for (const auto& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(id_.keyBase64().substr(0, 40)), std::string::npos);  // the key never reaches the log
  }
}

TEST_F(HttpsServerTest, CertificateChainUsesFirstCertificate) {
  WriteFile(tmp_.path() + "/chain.pem", ReadFile(id_.certPath()) + ReadFile(Identity("b").certPath()));
  ServerConfig cfg = config();
  cfg.cert_path = tmp_.path() + "/chain.pem";
  HttpsServer server(cfg);
  ASSERT_TRUE(server.Start());
  EXPECT_EQ(Curl(id_.certPath(), server.port(), "/health").status, 200);
}

TEST_F(HttpsServerTest, RoutingTable) {
  HttpsServer server(config());
  struct Case {
    std::string head;
    int status;
    std::string allowOrigin;
    std::string body;
  } cases[] = {
      {"GET /health?x=1 HTTP/1.1\r\n\r\n", 200, "*",
       R"({"status":"ok","version":"1.0.6","platform":"windows"})"},
      {"get /health HTTP/1.1\r\n\r\n", 405, "*", R"({"error":"Method Not Allowed"})"},
      {"POST /nowhere HTTP/1.1\r\n\r\n", 405, "*", R"({"error":"Method Not Allowed"})"},
      {"OPTIONS /nowhere HTTP/1.1\r\n\r\n", 204, "*", ""},
      {"GET /health/ HTTP/1.1\r\n\r\n", 404, "*", R"({"error":"Not Found"})"},
      {"GET /Health HTTP/1.1\r\n\r\n", 404, "*", R"({"error":"Not Found"})"},
      {"GET /tovra/desktop/open-url?url=x&domain=web.example HTTP/1.1\r\n\r\n", 403, "",
       R"({"error":"Forbidden"})"},
      {"GET /tovra/desktop/open-url?url=x HTTP/1.1\r\nOrigin: https://web.example\r\n\r\n", 403, "",
       R"({"error":"Forbidden"})"},
      {"GET /tovra/desktop/open-url?url=x&domain=prod.example HTTP/1.1\r\nOrigin: "
       "https://web.example\r\n\r\n",
       403, "", R"({"error":"Forbidden"})"},
      {"GET /tovra/desktop/open-url?url=x&domain=WEB.example HTTP/1.1\r\nOrigin: https://web.example\r\n\r\n",
       403, "", R"({"error":"Forbidden"})"},
      {"GET /tovra/desktop/open-url?domain=web.example HTTP/1.1\r\nOrigin: https://web.example\r\n\r\n", 200,
       "https://web.example", R"({"success":false,"error":"Missing url parameter"})"},
      {"GET /tovra/desktop/open-url?url=x&domain=web.example HTTP/1.1\r\nOrigin: https://web.example\r\n\r\n",
       403, "https://web.example", R"({"success":false,"error":"Forbidden"})"},
      {"GET /shutdown HTTP/1.1\r\nOrigin: https://evil.example\r\n\r\n", 403, "", R"({"error":"Forbidden"})"},
      {"GET /shutdown HTTP/1.1\r\nOrigin:\r\n\r\n", 403, "", R"({"error":"Forbidden"})"},
      {"GET /shutdown HTTP/1.1\r\nOrigin: https://web.example\r\n\r\n", 200, "*",
       R"({"success":true,"message":"Shutting down..."})"},
  };
  for (const auto& c : cases) {
    HttpResponse r = server.Route(Get(c.head));
    EXPECT_EQ(r.status, c.status) << c.head;
    EXPECT_EQ(r.allow_origin, c.allowOrigin) << c.head;
    EXPECT_EQ(r.body, c.body) << c.head;
  }
  EXPECT_EQ(server.Route(Get("OPTIONS / HTTP/1.1\r\n\r\n")).content_type, "text/plain");
  EXPECT_EQ(log().find("open-url: userID=x"), std::string::npos);  // refused before the handler
}

TEST_F(HttpsServerTest, UnsetOriginEntriesNeverMatch) {
  AllowedOriginTable table;
  EXPECT_FALSE(IsAllowedOrigin(table, "", ""));
  table[1] = {"https://stage.example", "stage.example"};
  EXPECT_TRUE(IsAllowedOrigin(table, "https://stage.example", "stage.example"));
  EXPECT_FALSE(IsAllowedOrigin(table, "https://stage.example/", "stage.example"));
  EXPECT_FALSE(IsAllowedOrigin(table, "https://stage.example:443", "stage.example"));
  EXPECT_FALSE(IsAllowedOrigin(table, "", ""));
}

TEST_F(HttpsServerTest, CanOpenUrlDecisions) {
  ServerConfig cfg = config();
  HttpsServer server(cfg);
  auto ask = [&](const std::string& query) {
    return server.Route(Get("GET /tovra/desktop/can-open-url" + query + " HTTP/1.1\r\n\r\n")).body;
  };
  EXPECT_EQ(ask(""), "false");
  EXPECT_NE(log().find("[DEBUG] can-open-url: no login state"), std::string::npos);
  int64_t future = std::time(nullptr) + 3600;
  writeState(kHost, "42", future);
  EXPECT_EQ(ask(""), "true");
  EXPECT_EQ(ask("?userID=42&domain=web.example"), "true");
  EXPECT_EQ(ask("?userID=43"), "false");
  EXPECT_NE(log().find("[DEBUG] can-open-url: userID mismatch, request=43, state=42"), std::string::npos);
  EXPECT_EQ(ask("?domain=other.example"), "false");
  EXPECT_NE(log().find("[DEBUG] can-open-url: domain mismatch, request=other.example, state=web.example"),
            std::string::npos);

  WriteFile(tmp_.path() + "/app/Tovra.version", "ProductVersion=2.32.9\n");
  EXPECT_EQ(ask(""), "false");
  EXPECT_NE(log().find("[DEBUG] can-open-url: deployment state invalid"), std::string::npos);
  WriteFile(tmp_.path() + "/app/Tovra.version", "ProductVersion=2.32.10\n");

  writeState(kHost, "42", std::time(nullptr) - 10);
  EXPECT_EQ(ask(""), "false");
  EXPECT_NE(log().find("[DEBUG] can-open-url: token expired"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp_.path() + "/localdata/Tovra/bridge_state.json"));
}

TEST_F(HttpsServerTest, OpenUrlDecisions) {
  std::vector<std::string> opened;
  bool accept = true;
  ServerConfig cfg = config();
  cfg.open_url_callback = [&](const std::string& url) {
    opened.push_back(url);
    return accept;
  };
  HttpsServer withCallback(cfg);
  HttpsServer withShell(config());
  auto open = [&](HttpsServer& server, const std::string& query) {
    return server.Route(
        Get("GET /tovra/desktop/open-url?" + query + " HTTP/1.1\r\nOrigin: https://web.example\r\n\r\n"));
  };
  const std::string ok = "domain=web.example&userID=42&url=a+b%2Fc";

  EXPECT_EQ(open(withShell, "domain=web.example&url=x").status, 403);  // no user ID
  EXPECT_NE(log().find("[DEBUG] open-url: invalid client context"), std::string::npos);
  EXPECT_EQ(open(withShell, ok).status, 403);
  EXPECT_NE(log().find("[DEBUG] open-url: no login state"), std::string::npos);

  writeState(kHost, "42", std::time(nullptr) + 3600);
  EXPECT_EQ(open(withShell, "domain=web.example&userID=4&url=x").status, 403);
  EXPECT_NE(log().find("[DEBUG] open-url: client context mismatch"), std::string::npos);

  HttpResponse r = open(withShell, ok);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"success":true})");
  EXPECT_EQ(r.allow_origin, kOrigin);
  EXPECT_EQ(platform::recordedShellOpens(), std::vector<std::string>{"velquin://open?url=a%20b%2Fc"});
  EXPECT_NE(log().find("[INFO] open-url: userID=42, domain=web.example, url=a b/c"), std::string::npos);

  EXPECT_EQ(open(withCallback, ok).body, R"({"success":true})");
  accept = false;
  EXPECT_EQ(open(withCallback, ok).body, R"({"success":false,"error":"Callback failed"})");
  EXPECT_EQ(opened, (std::vector<std::string>{"a b/c", "a b/c"}));
  EXPECT_EQ(platform::recordedShellOpens().size(), 1u);  // the callback replaces the shell

  // The shell refuses the link: its record cannot be written.
  fs::remove(platform::shellOpenLogPath());
  fs::create_directory(platform::shellOpenLogPath());
  EXPECT_EQ(open(withShell, ok).body, R"({"success":false,"error":"Failed to open URL"})");

  writeState(kHost, "42", std::time(nullptr) - 1);
  EXPECT_EQ(open(withShell, ok).status, 403);
  EXPECT_NE(log().find("[DEBUG] open-url: token expired"), std::string::npos);
  EXPECT_FALSE(fs::exists(tmp_.path() + "/localdata/Tovra/bridge_state.json"));
}

TEST_F(HttpsServerTest, BlockingHandlersLeaveOtherRequestsAnsweredAndFinishBeforeStop) {
  // More callbacks held at once than the server has event loops.
  constexpr int kHeld = 2 * kMaxServerLoops;
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  bool release = false;
  ServerConfig cfg = config();
  cfg.open_url_callback = [&](const std::string&) {
    std::unique_lock<std::mutex> lock(mutex);
    ++entered;
    changed.notify_all();
    changed.wait(lock, [&] { return release; });
    return true;
  };
  writeState(kHost, "42", std::time(nullptr) + 3600);
  HttpsServer server(cfg);
  ASSERT_TRUE(server.Start());
  const uint16_t port = server.port();

  std::vector<HttpReply> opened(kHeld);
  std::vector<std::thread> openers;
  for (int i = 0; i < kHeld; ++i) {
    openers.emplace_back([&, i] {
      opened[i] = Curl(id_.certPath(), port,
                       "/tovra/desktop/open-url?domain=web.example&userID=42&url=u" + std::to_string(i),
                       "-H 'Origin: https://web.example'");
    });
  }
  bool allHeld;
  {
    std::unique_lock<std::mutex> lock(mutex);
    allHeld = changed.wait_for(lock, 60s, [&] { return entered == kHeld; });
  }
  EXPECT_TRUE(allHeld);
  // Every handler is still held, and other requests are answered all the same.
  int answered = 0;
  for (int i = 0; i < 3; ++i) answered += Curl(id_.certPath(), port, "/health").status == 200;
  EXPECT_EQ(answered, 3);

  // A stop waits for the held requests and lets them answer.
  std::thread stopper([&] { EXPECT_TRUE(server.Stop()); });
  while (server.IsRunning()) std::this_thread::sleep_for(5ms);
  {
    std::lock_guard<std::mutex> lock(mutex);
    release = true;
  }
  changed.notify_all();
  stopper.join();
  for (auto& t : openers) t.join();
  for (HttpReply& reply : opened) {
    EXPECT_EQ(reply.status, 200) << reply.raw;
    EXPECT_EQ(reply.body, R"({"success":true})");
    EXPECT_EQ(reply.headers["access-control-allow-origin"], kOrigin);
  }
}

TEST_F(HttpsServerTest, ShutdownAnswersThenStops) {
  HttpsServer server(config());
  ASSERT_TRUE(server.Start());
  HttpReply reply = Curl(id_.certPath(), server.port(), "/shutdown");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(reply.body, R"({"success":true,"message":"Shutting down..."})");
  for (int i = 0; i < 100 && server.IsRunning(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(server.IsRunning());
  std::string text = log();
  EXPECT_LT(text.find("[INFO] Received shutdown request"), text.find("[INFO] Stopped"));
}

TEST_F(HttpsServerTest, DestroyingDuringDelayedStopIsSafe) {
  auto server = std::make_unique<HttpsServer>(config());
  ASSERT_TRUE(server->Start());
  server->Route(Get("GET /shutdown HTTP/1.1\r\n\r\n"));
  server.reset();  // waits for the delayed stop instead of leaving it a dangling server
  SUCCEED();
}

// Connection handling over real TLS.
class ConnectionTest : public HttpsServerTest {
 protected:
  void SetUp() override {
    HttpsServerTest::SetUp();
    server_ = std::make_unique<HttpsServer>(config());
    ASSERT_TRUE(server_->Start());
  }
  void TearDown() override {
    server_.reset();
    HttpsServerTest::TearDown();
  }
  std::string exchange(const std::vector<std::string>& pieces) {
    TlsClient client;
    EXPECT_TRUE(client.connect(server_->port()));
    for (const auto& p : pieces) {
      client.send(p);
      std::this_thread::sleep_for(5ms);
    }
    return client.receiveAll();
  }
  std::unique_ptr<HttpsServer> server_;
};

TEST_F(ConnectionTest, HeadLimits) {
  std::string big = "GET /health HTTP/1.1\r\nX-Pad: " + std::string(70000, 'a') + "\r\n\r\n";
  HttpReply tooLarge = ParseReply(exchange({big}));
  EXPECT_EQ(tooLarge.status, 431);
  EXPECT_EQ(tooLarge.raw.rfind("HTTP/1.1 431 Request Header Fields Too Large\r\n", 0), 0u);
  EXPECT_EQ(tooLarge.body, R"({"error":"Request Header Too Large"})");

  std::string prefix = "GET /health HTTP/1.1\r\nX-Pad: ";
  std::string exact = prefix + std::string(65536 - prefix.size() - 4, 'a') + "\r\n\r\n";
  ASSERT_EQ(exact.size(), 65536u);
  EXPECT_EQ(ParseReply(exchange({exact})).status, 200);

  // No blank line in the first 64 KiB at all.
  EXPECT_EQ(ParseReply(exchange({std::string(66000, 'a')})).status, 431);
}

TEST_F(ConnectionTest, HeadSplitOverRecordsAndTrailingBytesIgnored) {
  HttpReply r =
      ParseReply(exchange({"GET /hea", "lth HTTP/1.1\r\nHost: x\r", "\n\r\nGET /nowhere HTTP/1.1\r\n\r\n"}));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, R"({"status":"ok","version":"1.0.6","platform":"windows"})");
  EXPECT_EQ(r.raw.find("HTTP/1.1", 5), std::string::npos);  // one answer only
  EXPECT_EQ(ParseReply(exchange({"GARBAGE\r\n\r\n"})).status, 400);
}

TEST_F(ConnectionTest, ProtocolVersionsAndPlainHttp) {
  std::string port = std::to_string(server_->port());
  auto sClient = [&](const std::string& flag) {
    return RunCommand("echo | timeout 20 openssl s_client -connect 127.0.0.1:" + port + " " + flag +
                      " -CAfile " + Quote(id_.certPath()) + " >/dev/null 2>&1; echo $?")
        .output;
  };
  EXPECT_EQ(sClient("-tls1_1 -cipher DEFAULT@SECLEVEL=0"), "1\n");
  EXPECT_EQ(sClient("-tls1"), "1\n");
  EXPECT_EQ(sClient("-tls1_2"), "0\n");
  EXPECT_EQ(sClient("-tls1_3"), "0\n");

  TlsClient plain;
  ASSERT_TRUE(plain.tcp(server_->port()));
  std::string http = "GET /health HTTP/1.1\r\n\r\n";
  ASSERT_EQ(::send(plain.fd(), http.data(), http.size(), 0), static_cast<ssize_t>(http.size()));
  EXPECT_TRUE(ClosedByPeerWithin(plain.fd(), 20s));
  plain.close();
  EXPECT_NE(log().find("[DEBUG] TLS: Handshake failed, SSL error: "), std::string::npos);
  EXPECT_EQ(Curl(id_.certPath(), server_->port(), "/health").status, 200);  // the loop goes on
}

TEST_F(ConnectionTest, SilentAndTricklingClientsAreCutOff) {
  // Handshake done, then nothing: closed without an answer once the read deadline passes.
  TlsClient silent;
  ASSERT_TRUE(silent.connect(server_->port()));
  EXPECT_EQ(silent.receiveAll(), "");

  // A client that never finishes its handshake but sends a byte every 500 ms would restart a
  // per-read timeout forever; the whole handshake has one deadline instead.
  TlsClient trickle;
  ASSERT_TRUE(trickle.tcp(server_->port()));
  std::string record = "\x16\x03\x01\x02\x00";  // a handshake record announcing 512 bytes
  bool closed = false;
  for (int i = 0; i < 60 && !closed; ++i) {  // 30 s of trickling at most
    char byte = i < 5 ? record[i] : '\0';
    if (::send(trickle.fd(), &byte, 1, MSG_NOSIGNAL) != 1) closed = true;
    pollfd p{trickle.fd(), POLLIN, 0};
    if (::poll(&p, 1, 500) > 0) closed = true;  // EOF or reset arrived
  }
  EXPECT_TRUE(closed);
  EXPECT_EQ(Curl(id_.certPath(), server_->port(), "/health").status, 200);
}

}  // namespace
