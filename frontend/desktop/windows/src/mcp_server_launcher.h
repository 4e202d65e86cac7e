#pragma once
// Starts the local MCP server (resources/TovraMCP/mcp-server beside the executable) so that it
// never outlives the program, cleans up its stale lock files, and at shutdown terminates every
// running "mcp-server" process of the current user.

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

// The "job" of the server: one thread that lives as long as the process and creates the server
// with the parent-death signal SIGKILL. The kernel sends that signal when the creating thread
// ends, so only a thread that never ends before the process makes "exits with the program" hold.
class McpJob {
 public:
  struct SpawnResult {
    bool ok = false;
    int error = 0;  // errno when not ok
    int32_t pid = 0;
  };
  // Starts the thread; null when it cannot be started.
  static McpJob* create();
  // Runs the program (no arguments, no shell) from the job's thread and waits for the outcome.
  SpawnResult spawn(const std::string& path);

 private:
  McpJob() = default;
  struct Impl;
  Impl* impl_ = nullptr;
};

// The process-wide job; null until LaunchMcpServer created it. Never destroyed.
extern McpJob* g_mcpJob;

struct McpProcessScan {
  bool ok = false;
  uint32_t error = 0;
  std::vector<uint32_t> ids;
};

bool LaunchMcpServer();
void TerminateMcpServers();
std::string FindMcpServerPath();
// Live processes of the current user whose name is "mcp-server" (letter case ignored), from /proc.
McpProcessScan FindMcpServerProcesses();
// The lock file "<roaming>/tovra/mcp-server.lock" and the directory of that name plus ".lock".
std::string McpServerLockFilePath();
void CleanupMcpServerLockArtifacts();
void RunMcpServerLauncher(std::string path);

}  // namespace tovra
