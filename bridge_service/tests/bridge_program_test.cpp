// Runs the built TovraBridge as a real process in a staged install and talks to it with curl and
// openssl. Every test that starts the program holds a machine-wide lock on the port range, so
// parallel test processes never compete for 51551-51560.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>

#include <cstring>
#include <memory>
#include <regex>

#include "bridge_service/src/bridge_main.h"
#include "bridge_service/src/https_server.h"
#include "bridge_service/tests/bridge_test_support.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/named_mutex.h"
#include "platform/win/src/run_key.h"
#include "platform/win/src/shell_open.h"

extern char** environ;

using namespace bridge_test;

namespace {

const char kOrigin[] = "https://web.example";

TEST(BridgeCommandLine, PortAndHelpOptions) {
  struct Case {
    std::vector<std::string> args;
    bool help;
    uint16_t port;
  } cases[] = {
      {{}, false, 51551},
      {{"--port", "51555"}, false, 51555},
      {{"-p"}, false, 51551},
      {{"-p", "word"}, false, 0},
      {{"-p", "70000"}, false, 4464},
      {{"-p", " +51552x"}, false, 51552},
      {{"-H", "-P", "51552", "--PORT", "3"}, false, 51551},
      {{"-p", "51553", "--help", "-p", "1"}, true, 51553},
      {{"-h"}, true, 51551},
  };
  for (const auto& c : cases) {
    std::vector<char*> argv{const_cast<char*>("TovraBridge")};
    for (const auto& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    bridge_service::CommandLine line =
        bridge_service::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.help, c.help) << c.args.size();
    if (!c.help || c.port != 51551) {
      EXPECT_EQ(line.port, c.port);
    }
  }
}

// A bridge installed as <tmp>/app/bridge/TovraBridge beside a desktop program <tmp>/app/Tovra.
class BridgeProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    id_ = Identity("a");
    app_ = tmp_.path() + "/app";
    localData_ = tmp_.path() + "/localdata";
    fs::create_directories(app_ + "/bridge/tls");
    fs::create_directories(localData_);
    fs::copy_file(std::string(TOVRA_BINARY_DIR) + "/bridge_service/TovraBridge", exe());
    fs::copy_file(id_.certPath(), app_ + "/bridge/tls/cert.pem");
    installApp("2.32.10");
    WriteFile(app_ + "/bridge/bridge_config.json",
              "{\"key_base64\": \"" + id_.keyBase64() +
                  "\", \"allowed_origins\": {\"production\": {\"origin\": \"https://web.example\", \"host\": "
                  "\"web.example\"}}}");
    fs::permissions(app_ + "/bridge/bridge_config.json", fs::perms::owner_read | fs::perms::owner_write);
    ::setenv(platform::kLocalAppDataEnv, localData_.c_str(), 1);  // to read what the program recorded
  }
  void TearDown() override {
    for (pid_t pid : children_) {
      if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
      int status;
      ::waitpid(pid, &status, 0);
    }
    ::unsetenv(platform::kLocalAppDataEnv);
  }

  std::string exe() const { return app_ + "/bridge/TovraBridge"; }
  std::string cert() const { return app_ + "/bridge/tls/cert.pem"; }
  std::string log() const { return ReadFile(localData_ + "/Tovra/bridge.log"); }
  void installApp(const std::string& version) {
    WriteFile(app_ + "/Tovra", "desktop program");
    WriteFile(app_ + "/Tovra.version", "ProductVersion=" + version + "\n");
  }
  void writeState(const std::string& domain, const std::string& user, int64_t exp) {
    WriteFile(localData_ + "/Tovra/bridge_state.json", StateFileText(domain, user, std::to_string(exp)));
  }

  // A port of the range that nothing listens on right now.
  static uint16_t FreePortInRange() {
    for (uint16_t port = 51551; port <= 51560; ++port) {
      bridge_service::TcpSocket probe;
      probe.Create();
      probe.SetReuseAddress(true);
      if (probe.Bind("127.0.0.1", port)) return port;
    }
    return 0;
  }

  pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argText{exe()};
    argText.insert(argText.end(), args.begin(), args.end());
    return spawn(argText, env);
  }
  // Runs `argText` (program first) with the test's local data folder and no other TOVRA_ variable.
  pid_t spawn(std::vector<std::string> argText, const std::vector<std::string>& env = {}) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "TOVRA_", 6) != 0) envText.push_back(*e);
    }
    envText.push_back(std::string(platform::kLocalAppDataEnv) + "=" + localData_);
    for (const auto& e : env) envText.push_back(e);
    std::string out = tmp_.path() + "/stdout." + std::to_string(children_.size());
    std::string err = tmp_.path() + "/stderr." + std::to_string(children_.size());
    pid_t pid = ::fork();
    if (pid == 0) {
      std::vector<char*> argv, envp;
      for (auto& a : argText) argv.push_back(a.data());
      argv.push_back(nullptr);
      for (auto& e : envText) envp.push_back(e.data());
      envp.push_back(nullptr);
      int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(o, 1);
      ::dup2(e, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    children_.push_back(pid);
    lastStdout_ = out;
    return pid;
  }

  // Exit code, or -1 when the process is still running after `limit`.
  int waitExit(pid_t pid, std::chrono::milliseconds limit = 15000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) {
        children_.erase(std::remove(children_.begin(), children_.end(), pid), children_.end());
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(20ms);
    }
    return -1;
  }

  // Starts the program on a free port of the range and waits for it: the port it serves on, 0 when
  // it never came up.
  uint16_t startOnFreePort(pid_t& pid) {
    pid = start({"--port", std::to_string(FreePortInRange())});
    return waitRunning(pid);
  }

  // The port from the "Running on port" line, once the server is up; 0 when it never comes.
  uint16_t waitRunning(pid_t pid, const std::string& logPath = "") {
    std::regex running("\\[INFO\\] Running on port (\\d+)");
    for (int i = 0; i < 500; ++i) {
      std::smatch m;
      std::string text = logPath.empty() ? log() : ReadFile(logPath);
      if (std::regex_search(text, m, running)) return static_cast<uint16_t>(std::stoi(m[1]));
      int status;
      if (::waitpid(pid, &status, WNOHANG) == pid) return 0;
      std::this_thread::sleep_for(20ms);
    }
    return 0;
  }

  FileLock rangeLock_{"/tmp/tovra-bridge-port-range.lock"};
  TempDir tmp_;
  TestIdentity id_;
  std::string app_, localData_, lastStdout_;
  std::vector<pid_t> children_;
};

TEST_F(BridgeProgramTest, EveryEndpointOverHttps) {
  uint16_t wanted = FreePortInRange();
  ASSERT_NE(wanted, 0);
  pid_t pid = start({"--port", std::to_string(wanted)});
  uint16_t port = waitRunning(pid);
  ASSERT_EQ(port, wanted) << log();

  HttpReply health = Curl(cert(), port, "/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body, R"({"status":"ok","version":"1.0.6","platform":"windows"})");
  EXPECT_EQ(health.headers["access-control-allow-origin"], "*");
  EXPECT_FALSE(health.has("vary"));
  EXPECT_EQ(health.headers["access-control-allow-methods"], "GET, OPTIONS");
  EXPECT_EQ(health.headers["access-control-allow-headers"], "Content-Type");
  EXPECT_EQ(health.headers["cache-control"], "no-cache, no-store, must-revalidate");
  EXPECT_EQ(health.headers["connection"], "close");

  HttpReply preflight =
      Curl(cert(), port, "/tovra/desktop/open-url", "-X OPTIONS -H 'Origin: https://evil.example'");
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers["content-length"], "0");
  EXPECT_EQ(preflight.headers["access-control-allow-origin"], "*");

  EXPECT_EQ(Curl(cert(), port, "/tovra/desktop/can-open-url?userID=42").body, "false");  // no state yet
  writeState("web.example", "42", std::time(nullptr) + 3600);
  EXPECT_EQ(Curl(cert(), port, "/tovra/desktop/can-open-url?userID=42&domain=web.example").body, "true");
  EXPECT_EQ(Curl(cert(), port, "/tovra/desktop/can-open-url?userID=7").body, "false");

  const std::string query =
      "/tovra/desktop/open-url?userID=42&domain=web.example&url=https%3A%2F%2Fweb.example%2Ffile%2F9";
  HttpReply opened = Curl(cert(), port, query, "-H 'Origin: https://web.example'");
  EXPECT_EQ(opened.status, 200);
  EXPECT_EQ(opened.body, R"({"success":true})");
  EXPECT_EQ(opened.headers["access-control-allow-origin"], kOrigin);
  EXPECT_EQ(opened.headers["vary"], "Origin");
  EXPECT_EQ(platform::recordedShellOpens(),
            std::vector<std::string>{"velquin://open?url=https%3A%2F%2Fweb.example%2Ffile%2F9"});

  HttpReply foreign = Curl(cert(), port, query, "-H 'Origin: https://evil.example'");
  EXPECT_EQ(foreign.status, 403);
  EXPECT_EQ(foreign.body, R"({"error":"Forbidden"})");
  EXPECT_FALSE(foreign.has("access-control-allow-origin"));
  EXPECT_EQ(Curl(cert(), port, query).status, 403);  // no Origin at all
  EXPECT_EQ(platform::recordedShellOpens().size(), 1u);

  EXPECT_EQ(Curl(cert(), port, "/nowhere").status, 404);
  EXPECT_EQ(Curl(cert(), port, "/health", "-X POST").status, 405);

  // Only TLS 1.2 and later.
  EXPECT_EQ(
      RunCommand("echo | timeout 20 openssl s_client -tls1_1 -cipher DEFAULT@SECLEVEL=0 -connect 127.0.0.1:" +
                 std::to_string(port) + " >/dev/null 2>&1; echo $?")
          .output,
      "1\n");
  EXPECT_EQ(
      RunCommand("echo | timeout 20 openssl s_client -tls1_2 -verify_return_error -CAfile " + Quote(cert()) +
                 " -connect 127.0.0.1:" + std::to_string(port) + " >/dev/null 2>&1; echo $?")
          .output,
      "0\n");

  HttpReply bye = Curl(cert(), port, "/shutdown");
  EXPECT_EQ(bye.status, 200);
  EXPECT_EQ(bye.body, R"({"success":true,"message":"Shutting down..."})");
  EXPECT_EQ(waitExit(pid), 0);
  std::string text = log();
  EXPECT_NE(text.find("[INFO] Received shutdown request"), std::string::npos);
  EXPECT_NE(text.find("[INFO] Stopped"), std::string::npos);
  EXPECT_EQ(text.find(id_.keyBase64().substr(0, 32)), std::string::npos);  // the key is never logged
}

TEST_F(BridgeProgramTest, FallsBackToNextFreePortInRange) {
  uint16_t taken = FreePortInRange();
  ASSERT_NE(taken, 0);
  bridge_service::TcpSocket blocker;
  ASSERT_TRUE(blocker.Create());
  blocker.SetReuseAddress(true);  // the port may still hold connections in TIME_WAIT
  ASSERT_TRUE(blocker.Bind("127.0.0.1", taken));
  ASSERT_TRUE(blocker.Listen(1));
  pid_t pid = start({"-p", std::to_string(taken)});
  uint16_t port = waitRunning(pid);
  ASSERT_NE(port, 0) << log();
  EXPECT_NE(port, taken);
  EXPECT_GE(port, 51551);
  EXPECT_LE(port, 51560);
  std::string text = log();
  EXPECT_NE(text.find("[INFO] Port " + std::to_string(taken) +
                      " is occupied, searching for available port in range 51551-51560"),
            std::string::npos);
  EXPECT_NE(text.find("[INFO] Started on https://127.0.0.1:" + std::to_string(port)), std::string::npos);
  EXPECT_EQ(Curl(cert(), port, "/health").status, 200);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, FailsWhenTheWholeRangeIsTaken) {
  std::vector<bridge_service::TcpSocket> blockers;
  for (uint16_t port = 51551; port <= 51560; ++port) {
    bridge_service::TcpSocket s;
    if (s.Create() && s.SetReuseAddress(true) && s.Bind("127.0.0.1", port) && s.Listen(1))
      blockers.push_back(std::move(s));
  }
  pid_t pid = start({});
  EXPECT_EQ(waitExit(pid), 1);
  std::string text = log();
  EXPECT_NE(text.find("[ERROR] Failed to bind to any port in range 51551-51560"), std::string::npos);
  EXPECT_NE(text.find("[ERROR] Failed to start server"), std::string::npos);
}

TEST_F(BridgeProgramTest, SingleInstance) {
  uint16_t wanted = FreePortInRange();
  pid_t first = start({"--port", std::to_string(wanted)});
  ASSERT_NE(waitRunning(first), 0) << log();
  pid_t second = start({"--port", std::to_string(wanted == 51560 ? 51551 : wanted + 1)});
  EXPECT_EQ(waitExit(second), 0);
  pid_t help = start({"--help"});
  EXPECT_EQ(waitExit(help), 0);
  EXPECT_EQ(ReadFile(lastStdout_), "");  // the instance check comes before the help text
  std::string text = log();
  EXPECT_NE(text.find("[INFO] Another instance already running, exiting"), std::string::npos);
  EXPECT_EQ(text.find("Started on"), text.rfind("Started on"));  // one server only
  ::kill(first, SIGINT);
  EXPECT_EQ(waitExit(first), 0);
}

TEST_F(BridgeProgramTest, HelpText) {
  pid_t pid = start({"--help"});
  EXPECT_EQ(waitExit(pid), 0);
  EXPECT_EQ(ReadFile(lastStdout_),
            "Tovra Bridge - Desktop Bridge Service\n\nUsage: " + exe() +
                " [options]\n\nOptions:\n"
                "  -p, --port PORT    Set listening port (default: 51551, range: 51551-51560)\n"
                "  -h, --help         Show this help message\n\n"
                "API Endpoints:\n"
                "  GET /health                          Health check\n"
                "  GET /tovra/desktop/can-open-url      Check if desktop app is available\n"
                "  GET /tovra/desktop/open-url          Open URL in desktop app\n"
                "  GET /shutdown                        Shutdown the bridge\n");
  EXPECT_NE(log().find("[INFO] Tovra Bridge starting, version: 1.0.6"), std::string::npos);
  EXPECT_EQ(log().find("Started on"), std::string::npos);
}

TEST_F(BridgeProgramTest, TerminationSignalsStopCleanly) {
  for (int sig : {SIGTERM, SIGINT}) {
    fs::remove(localData_ + "/Tovra/bridge.log");
    uint16_t wanted = FreePortInRange();
    pid_t pid = start({"--port", std::to_string(wanted)});
    uint16_t port = waitRunning(pid);
    ASSERT_NE(port, 0) << log();
    ::kill(pid, sig);
    EXPECT_EQ(waitExit(pid), 0) << sig;
    EXPECT_NE(log().find("[INFO] Stopped"), std::string::npos) << sig;
    // The port is free again.
    bridge_service::TcpSocket probe;
    probe.Create();
    probe.SetReuseAddress(true);
    EXPECT_TRUE(probe.Bind("127.0.0.1", port));
  }
}

TEST_F(BridgeProgramTest, SelfCleanupAtStartWhenDesktopProgramIsGoneOrOld) {
  struct Case {
    const char* version;  // nullptr: no desktop program at all
    const char* reason;
  } cases[] = {{nullptr, "ShouldPerformSelfCleanup: main app not installed"},
               {"2.31.99", "ShouldPerformSelfCleanup: app version incompatible"}};
  for (const auto& c : cases) {
    fs::remove(localData_ + "/Tovra/bridge.log");
    fs::remove(app_ + "/Tovra");
    if (c.version) installApp(c.version);
    auto key = platform::RunKey::open();
    ASSERT_TRUE(key);
    key->setValue("TovraBridge", Quote(exe()));
    pid_t pid = start({});
    EXPECT_EQ(waitExit(pid), 0);
    EXPECT_FALSE(key->value("TovraBridge").has_value());
    std::string text = log();
    EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    EXPECT_NE(text.find("[INFO] Self-cleanup: removed auto-start registry entry"), std::string::npos);
    EXPECT_EQ(text.find("Started on"), std::string::npos);
    EXPECT_FALSE(platform::NamedMutex::exists(bridge_service::kSingleInstanceMutexName));
  }
}

TEST_F(BridgeProgramTest, RefusesRequestsOnceItsOwnExecutableIsRemoved) {
  uint16_t wanted = FreePortInRange();
  pid_t pid = start({"--port", std::to_string(wanted)});
  uint16_t port = waitRunning(pid);
  ASSERT_NE(port, 0) << log();
  writeState("web.example", "42", std::time(nullptr) + 3600);
  EXPECT_EQ(Curl(cert(), port, "/tovra/desktop/can-open-url").body, "true");
  fs::remove(exe());  // an uninstaller removed the bridge while it runs
  EXPECT_EQ(Curl(cert(), port, "/tovra/desktop/can-open-url").body, "false");
  std::string text = log();
  EXPECT_NE(text.find("[INFO] ShouldPerformSelfCleanup: self executable no longer exists"),
            std::string::npos);
  EXPECT_NE(text.find("[DEBUG] can-open-url: deployment state invalid"), std::string::npos);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, MissingKeyRefusesToStart) {
  fs::remove(app_ + "/bridge/bridge_config.json");
  pid_t pid = start({});
  EXPECT_EQ(waitExit(pid), 1);
  EXPECT_NE(log().find("[ERROR] TLS certificate not configured (need cert_path and key_base64)"),
            std::string::npos);

  // The same deployment values from the environment and a settings file elsewhere.
  std::string settings = tmp_.path() + "/etc/bridge.json";
  WriteFile(
      settings,
      "{\"allowed_origins\": {\"test\": {\"origin\": \"https://t.example\", \"host\": \"t.example\"}}}");
  fs::rename(app_ + "/bridge/tls/cert.pem", tmp_.path() + "/etc/cert.pem");
  uint16_t wanted = FreePortInRange();
  pid = start({"-p", std::to_string(wanted)},
              {"TOVRA_BRIDGE_CONFIG=" + settings, "TOVRA_BRIDGE_CERT_PATH=" + tmp_.path() + "/etc/cert.pem",
               "TOVRA_BRIDGE_KEY_BASE64=" + id_.keyBase64()});
  uint16_t port = waitRunning(pid);
  ASSERT_NE(port, 0) << log();
  writeState("t.example", "1", std::time(nullptr) + 600);
  HttpReply r =
      Curl(tmp_.path() + "/etc/cert.pem", port, "/tovra/desktop/open-url?userID=1&domain=t.example&url=u",
           "-H 'Origin: https://t.example'");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["access-control-allow-origin"], "https://t.example");
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, RotatesAnOversizedLogAtStart) {
  WriteFile(localData_ + "/Tovra/bridge.log", std::string(2 * 1024 * 1024 + 1, 'x'));
  pid_t pid = start({"--help"});
  EXPECT_EQ(waitExit(pid), 0);
  EXPECT_EQ(fs::file_size(localData_ + "/Tovra/bridge.log.old"), 2u * 1024 * 1024 + 1);
  EXPECT_EQ(log().rfind("[", 0), 0u);
  EXPECT_NE(log().find("Tovra Bridge starting"), std::string::npos);
}

TEST_F(BridgeProgramTest, HalfSentRequestsDoNotHoldUpOtherClients) {
  pid_t pid = 0;
  uint16_t port = startOnFreePort(pid);
  ASSERT_NE(port, 0) << log();

  // Eight clients finish the handshake and send half a request head, then go quiet. (TLS 1.2: no
  // session tickets arrive after the handshake, so anything readable means the server ended it.)
  std::vector<std::unique_ptr<TlsClient>> held;
  for (int i = 0; i < 8; ++i) {
    held.push_back(std::make_unique<TlsClient>());
    ASSERT_TRUE(held.back()->connect(port, TLS1_2_VERSION));
    ASSERT_TRUE(held.back()->send("GET /health HTTP/1.1\r\nHo"));
  }
  // Every health check is answered while all eight still wait for their own deadline.
  int answered = 0;
  for (int i = 0; i < 5; ++i) answered += Curl(cert(), port, "/health").status == 200;
  int stillHeld = 0;
  for (auto& client : held) stillHeld += StillOpen(client->fd());
  EXPECT_EQ(answered, 5);
  EXPECT_EQ(stillHeld, 8);
  // Their deadline ends them without an answer.
  for (auto& client : held) EXPECT_EQ(client->receiveAll(), "");

  // Clients beyond those being served wait in a backlog as long as the system allows.
  int allowed = std::stoi(ReadFile("/proc/sys/net/core/somaxconn"));
  CommandResult listening = RunCommand("ss -Hltn 'sport = :" + std::to_string(port) + "'");
  std::istringstream columns(listening.output);
  std::string state, recvQ, sendQ;
  columns >> state >> recvQ >> sendQ;
  EXPECT_EQ(sendQ, std::to_string(std::min(allowed, SOMAXCONN))) << listening.output;

  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, OpenConnectionsAreBoundedAndReleased) {
  pid_t pid = 0;
  uint16_t port = startOnFreePort(pid);
  ASSERT_NE(port, 0) << log();
  auto descriptors = [pid] {
    return static_cast<int>(std::distance(fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"),
                                          fs::directory_iterator()));
  };
  const int idle = descriptors();

  // More silent clients than the bound: the server holds the bound's worth open at once and leaves
  // the rest in the backlog.
  const int clients = bridge_service::kMaxOpenConnections + 20;
  std::vector<std::unique_ptr<TlsClient>> silent;
  for (int i = 0; i < clients; ++i) {
    silent.push_back(std::make_unique<TlsClient>());
    ASSERT_TRUE(silent.back()->tcp(port));
  }
  int held = 0;
  for (int i = 0; i < 500 && held < bridge_service::kMaxOpenConnections; ++i) {
    held = descriptors() - idle;
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(held, bridge_service::kMaxOpenConnections);
  // Their handshake deadlines free the places; a health check waiting behind them is answered.
  EXPECT_EQ(Curl(cert(), port, "/health").status, 200);

  for (auto& client : silent) client->close();
  int left = -1;
  for (int i = 0; i < 500 && left != 0; ++i) {
    left = descriptors() - idle;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(left, 0);  // nothing leaked
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, ShutdownRefusedToForeignWebPages) {
  pid_t pid = 0;
  uint16_t port = startOnFreePort(pid);
  ASSERT_NE(port, 0) << log();
  for (const char* origin : {"https://evil.example", "null", "https://web.example.evil.example"}) {
    HttpReply refused = Curl(cert(), port, "/shutdown", "-H " + Quote(std::string("Origin: ") + origin));
    EXPECT_EQ(refused.status, 403) << origin;
    EXPECT_EQ(refused.body, R"({"error":"Forbidden"})") << origin;
    EXPECT_FALSE(refused.has("access-control-allow-origin")) << origin;
  }
  EXPECT_EQ(Curl(cert(), port, "/health").status, 200);
  EXPECT_EQ(log().find("Received shutdown request"), std::string::npos);

  // A local program sends no Origin and still stops it.
  EXPECT_EQ(Curl(cert(), port, "/shutdown").status, 200);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, LongCanOpenUrlParametersAreLoggedShortened) {
  pid_t pid = 0;
  uint16_t port = startOnFreePort(pid);
  ASSERT_NE(port, 0) << log();
  writeState("web.example", "42", std::time(nullptr) + 3600);
  std::string user(60000, 'u');
  std::string domain(300, 'd');
  size_t before = log().size();
  EXPECT_EQ(Curl(cert(), port, "/tovra/desktop/can-open-url?userID=" + user + "&domain=" + domain).body,
            "false");
  EXPECT_EQ(Curl(cert(), port, "/tovra/desktop/can-open-url?userID=" + user).body, "false");
  std::string added = log().substr(before);
  EXPECT_LT(added.size(), 2000u) << added;
  EXPECT_NE(added.find("can-open-url: userID=" + user.substr(0, 128) +
                       "...(60000 bytes), domain=" + domain.substr(0, 128) + "...(300 bytes)\n"),
            std::string::npos)
      << added;
  EXPECT_NE(added.find("can-open-url: domain mismatch, request=" + domain.substr(0, 128) +
                       "...(300 bytes), state=web.example\n"),
            std::string::npos);
  EXPECT_NE(added.find("can-open-url: userID mismatch, request=" + user.substr(0, 128) +
                       "...(60000 bytes), state=42\n"),
            std::string::npos);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, PrivateKeyIsWipedOnceLoaded) {
  // Pieces of the key's private part (past the modulus, which the certificate holds too) as the
  // settings file holds it (Base64, taken from within 64-character lines so that they also match
  // its PEM form) and as it decodes (DER, big-endian: the key's own numbers are kept as
  // little-endian words and cannot match).
  std::string base64 = id_.keyBase64();
  ASSERT_GT(base64.size(), 1540u);
  std::vector<std::string> needles;
  for (size_t line : {8, 12, 16, 23}) needles.push_back(base64.substr(line * 64 + 10, 32));
  FILE* in = std::fopen((id_.dir + "/key.pem").c_str(), "r");
  ASSERT_NE(in, nullptr);
  EVP_PKEY* key = PEM_read_PrivateKey(in, nullptr, nullptr, nullptr);
  std::fclose(in);
  ASSERT_NE(key, nullptr);
  for (const char* name : {"d", "rsa-factor1"}) {
    BIGNUM* value = nullptr;
    ASSERT_EQ(EVP_PKEY_get_bn_param(key, name, &value), 1);
    std::string bytes(static_cast<size_t>(BN_num_bytes(value)), '\0');
    BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
    needles.push_back(bytes.substr(bytes.size() / 2, 24));
    BN_clear_free(value);
  }
  EVP_PKEY_free(key);

  pid_t pid = 0;
  uint16_t port = startOnFreePort(pid);
  ASSERT_NE(port, 0) << log();
  EXPECT_EQ(Curl(cert(), port, "/health").status, 200);
  EXPECT_EQ(FindInProcessMemory(pid, needles), -1);
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

TEST_F(BridgeProgramTest, TestScriptRenewsAnExpiredCertificate) {
  // A build folder as the script expects it, whose staged test certificate has expired.
  std::string build = tmp_.path() + "/build";
  std::string stage = build + "/bridge-run";
  fs::create_directories(build + "/bridge_service");
  fs::copy_file(exe(), build + "/bridge_service/TovraBridge");
  fs::create_directories(stage + "/key");
  for (const char* file : {"key.pem", "key.b64"}) fs::copy_file(id_.dir + "/" + file, stage + "/key/" + file);
  ASSERT_TRUE(WriteExpiredCertificate(stage + "/key/key.pem", stage + "/key/cert.pem"));

  uint16_t wanted = FreePortInRange();
  pid_t pid = spawn({"/bin/bash", std::string(TOVRA_SOURCE_DIR) + "/tools/bridge/run-test-bridge.sh", build,
                     "--port", std::to_string(wanted)});
  uint16_t port = waitRunning(pid, stage + "/localdata/Tovra/bridge.log");
  ASSERT_NE(port, 0) << ReadFile(stage + "/localdata/Tovra/bridge.log");
  // curl checks the certificate's dates against the renewed file.
  HttpReply health = Curl(stage + "/key/cert.pem", port, "/health");
  EXPECT_EQ(health.status, 200) << health.raw;
  EXPECT_EQ(ReadFile(stage + "/key/cert.pem"), ReadFile(stage + "/app/bridge/tls/cert.pem"));
  ::kill(pid, SIGTERM);
  EXPECT_EQ(waitExit(pid), 0);
}

}  // namespace
