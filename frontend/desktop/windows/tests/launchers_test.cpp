// The helper programs: the font helper (started, waited for) and the MCP server (started inside
// the process-lifetime job, terminated by name at shutdown, lock files cleaned up).

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "font_helper_launcher.h"
#include "mcp_server_launcher.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLoopScript = "#!/bin/sh\nwhile :; do sleep 0.05; done\n";

bool alive(pid_t pid) {
  // A zombie child counts as gone: reap it first.
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == pid) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  return close != std::string::npos && line[close + 2] != 'Z';
}

bool waitUntilGone(pid_t pid) {
  for (int i = 0; i < 500; ++i) {
    if (!alive(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool contains(const std::vector<uint32_t>& ids, pid_t pid) {
  return std::find(ids.begin(), ids.end(), static_cast<uint32_t>(pid)) != ids.end();
}

class LaunchersTest : public testing::WindowsTest {
 protected:
  void TearDown() override {
    for (pid_t pid : started_) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    WindowsTest::TearDown();
  }
  // Starts `path` as a child of the test, optionally as another user.
  pid_t start(const std::string& path, uid_t uid = ::getuid()) {
    pid_t pid = ::fork();
    if (pid == 0) {
      if (uid != ::getuid() && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0))
        ::_exit(126);
      ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    started_.push_back(pid);
    // Wait until the exec has happened and the name shows.
    for (int i = 0; i < 500; ++i) {
      std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
      std::string name;
      if (std::getline(comm, name) && name == fs::path(path).filename().string()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return pid;
  }
  std::string script(const std::string& relative, const std::string& content = kLoopScript) {
    std::string path = scratch(relative);
    writeFile(path, content, true);
    return path;
  }
  // The server phases look at every "mcp-server" process of the user, so they run one after the
  // other in one test: test programs may run side by side.
  void terminationKillsOnlyThisUsersServersByName();
  void launchRunsInsideTheJobAndCleansStaleLocksOnlyWithoutAServer();
  void serverEndsWithTheProgram();

  std::vector<pid_t> started_;
};

TEST_F(LaunchersTest, FontHelperLogsHowItEnded) {
  struct Case {
    const char* body;
    const char* line;
    const char* severity;
  } cases[] = {
      {"exit 3", "[FontHelper] Process exited with code: 3", "WARNING"},
      {"exit 0", "[FontHelper] Process completed successfully", "INFO"},
      {"kill -9 $$", "[FontHelper] Process exited with code: 137", "WARNING"},
  };
  for (const Case& c : cases) {
    std::string helper = script(std::string("helper-") + c.body[0] + c.body[5] + "/font-helper",
                                std::string("#!/bin/sh\n") + c.body + "\n");
    RunFontHelper(helper);
    auto lines = logLines(c.line);
    ASSERT_EQ(lines.size(), 1u) << c.body;
    EXPECT_EQ(lines[0].severity, c.severity);
    EXPECT_EQ(logLines("[FontHelper] Process started successfully, PID: ").size(), &c - cases + 1u);
  }
  RunFontHelper(scratch("missing/font-helper"));
  auto failed = logLines("[FontHelper] Failed to create process, error code: ");
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].text, "[FontHelper] Failed to create process, error code: " + std::to_string(ENOENT));
  EXPECT_EQ(failed[0].severity, "ERROR");
}

TEST_F(LaunchersTest, MissingHelpersAreReportedBeforeAnyThread) {
  // Nothing is installed beside the test program.
  EXPECT_FALSE(LaunchFontHelperAsync());
  EXPECT_EQ(logLines("[FontHelper] font-helper.exe not found").size(), 1u);
  EXPECT_FALSE(LaunchMcpServer());
  EXPECT_EQ(logLines("MCP server not found at: ").size(), 1u);
  EXPECT_EQ(logLines("MCP server path is empty, skipping launch").size(), 1u);
}

void LaunchersTest::terminationKillsOnlyThisUsersServersByName() {
  fs::permissions(scratch_.path(), fs::perms::all, fs::perm_options::add);
  pid_t ours = start(script("a/mcp-server"));
  pid_t upper = start(script("b/MCP-SERVER"));
  // Another user's server (only root can start one here).
  const bool root = ::getuid() == 0;
  pid_t other = root ? start(script("c/mcp-server"), 65534) : -1;
  pid_t unrelated = start(script("d/mcp-serverx"));
  McpProcessScan scan = FindMcpServerProcesses();
  ASSERT_TRUE(scan.ok);
  EXPECT_TRUE(contains(scan.ids, ours));
  EXPECT_TRUE(contains(scan.ids, upper));
  if (root) EXPECT_FALSE(contains(scan.ids, other));
  EXPECT_FALSE(contains(scan.ids, unrelated));

  TerminateMcpServers();
  EXPECT_TRUE(waitUntilGone(ours));
  EXPECT_TRUE(waitUntilGone(upper));
  if (root) EXPECT_TRUE(alive(other));
  EXPECT_TRUE(alive(unrelated));
  EXPECT_EQ(logLines("[VeruziRUR] Terminated mcp-server.exe (PID: " + std::to_string(ours) + ")").size(), 1u);
  EXPECT_EQ(logLines("[VeruziRUR] Found mcp-server.exe").size(), logLines("[VeruziRUR] Terminated").size());

  TerminateMcpServers();
  EXPECT_EQ(logLines("[VeruziRUR] No mcp-server.exe process found").size(), 1u);
}

void LaunchersTest::launchRunsInsideTheJobAndCleansStaleLocksOnlyWithoutAServer() {
  std::string server = script("app/resources/TovraMCP/mcp-server");
  std::string lockFile = McpServerLockFilePath();
  ASSERT_EQ(lockFile, scratch("roaming/tovra/mcp-server.lock"));

  // Without a job the launch is refused.
  g_mcpJob = nullptr;
  RunMcpServerLauncher(server);
  EXPECT_EQ(logLines("MCP server job is unavailable; refusing to launch an unmanaged child").size(), 1u);
  EXPECT_TRUE(FindMcpServerProcesses().ids.empty());

  g_mcpJob = McpJob::create();
  ASSERT_NE(g_mcpJob, nullptr);
  writeFile(lockFile, "stale");
  fs::create_directories(lockFile + ".lock");
  // The launcher's thread ends right after the launch; the server outlives it.
  std::thread(RunMcpServerLauncher, server).join();
  EXPECT_FALSE(fs::exists(lockFile));
  EXPECT_FALSE(fs::exists(lockFile + ".lock"));
  EXPECT_EQ(logLines("[VeruziRUR] Cleaned up mcp-server lock artifacts").size(), 1u);
  ASSERT_EQ(logLines("MCP server launched successfully, PID: ").size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  McpProcessScan first = FindMcpServerProcesses();
  ASSERT_EQ(first.ids.size(), 1u);

  // A running server keeps the lock files; a second one starts beside it.
  writeFile(lockFile, "live");
  fs::create_directories(lockFile + ".lock");
  writeFile(lockFile + ".lock/owner", "x");  // a non-empty lock directory
  std::thread(RunMcpServerLauncher, server).join();
  EXPECT_TRUE(fs::exists(lockFile));
  EXPECT_EQ(FindMcpServerProcesses().ids.size(), 2u);

  TerminateMcpServers();
  for (uint32_t id : first.ids) EXPECT_TRUE(waitUntilGone(static_cast<pid_t>(id)));
  for (int i = 0; i < 500 && !FindMcpServerProcesses().ids.empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(FindMcpServerProcesses().ids.empty());
  EXPECT_FALSE(fs::exists(lockFile));  // the file goes even though the directory stays
  EXPECT_TRUE(fs::exists(lockFile + ".lock"));
}

void LaunchersTest::serverEndsWithTheProgram() {
  std::string server = script("job/mcp-server");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t program = ::fork();
  if (program == 0) {
    McpJob* job = McpJob::create();
    McpJob::SpawnResult r = job ? job->spawn(server) : McpJob::SpawnResult{};
    int32_t pid = r.ok ? r.pid : -1;
    (void)!::write(fds[1], &pid, sizeof pid);
    ::_exit(0);  // the program ends without stopping its server
  }
  ::close(fds[1]);
  int32_t serverPid = -1;
  ASSERT_EQ(::read(fds[0], &serverPid, sizeof serverPid), static_cast<ssize_t>(sizeof serverPid));
  ::close(fds[0]);
  ASSERT_GT(serverPid, 0);
  ::waitpid(program, nullptr, 0);
  EXPECT_TRUE(waitUntilGone(serverPid));
}

TEST_F(LaunchersTest, McpServerLifecycle) {
  ASSERT_TRUE(FindMcpServerProcesses().ids.empty()) << "another mcp-server of this user is running";
  {
    SCOPED_TRACE("termination by name and user");
    terminationKillsOnlyThisUsersServersByName();
  }
  {
    SCOPED_TRACE("launch inside the job");
    launchRunsInsideTheJobAndCleansStaleLocksOnlyWithoutAServer();
  }
  {
    SCOPED_TRACE("the server ends with the program");
    serverEndsWithTheProgram();
  }
}

}  // namespace
}  // namespace tovra
