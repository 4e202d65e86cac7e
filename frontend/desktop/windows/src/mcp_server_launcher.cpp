#include "mcp_server_launcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "cef_view/utils/win/path_util.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/local_app_data.h"

namespace tovra {

McpJob* g_mcpJob = nullptr;

namespace {

constexpr const char* kServerName = "mcp-server";

struct ProcessInfo {
  bool live = false;  // exists and is not a zombie
  uid_t uid = 0;
  std::string name;
};

ProcessInfo readProcess(const std::string& procDir) {
  ProcessInfo info;
  struct stat st;
  if (::stat(procDir.c_str(), &st) != 0) return info;
  info.uid = st.st_uid;
  std::ifstream comm(procDir + "/comm");
  if (!std::getline(comm, info.name)) return info;
  std::ifstream stat(procDir + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return info;
  // The state follows the parenthesised name, which may itself hold blanks or parentheses.
  size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return info;
  char state = line[close + 2];
  info.live = state != 'Z' && state != 'X';
  return info;
}

bool isOurServer(const ProcessInfo& info) {
  if (!info.live || info.uid != ::getuid()) return false;
  return std::equal(info.name.begin(), info.name.end(), kServerName, kServerName + std::strlen(kServerName),
                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

int pidfdOpen(pid_t pid) {
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int pidfdSendSignal(int pidfd, int signal) {
  return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

}  // namespace

struct McpJob::Impl {
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> task;  // one pending spawn at a time
  std::thread thread;

  void loop() {
    for (;;) {
      std::function<void()> next;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [this] { return static_cast<bool>(task); });
        next = std::move(task);
        task = nullptr;
      }
      next();
    }
  }
};

McpJob* McpJob::create() {
  auto* job = new McpJob;
  job->impl_ = new Impl;
  try {
    job->impl_->thread = std::thread([impl = job->impl_] { impl->loop(); });
  } catch (const std::system_error&) {
    delete job->impl_;
    delete job;
    return nullptr;
  }
  job->impl_->thread.detach();
  return job;
}

McpJob::SpawnResult McpJob::spawn(const std::string& path) {
  std::mutex doneMutex;
  std::condition_variable doneWake;
  bool done = false;
  SpawnResult result;
  auto work = [&] {
    SpawnResult r;
    std::string program = path;
    char* argv[] = {program.data(), nullptr};
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
      r.error = errno;
    } else {
      pid_t parent = ::getpid();
      pid_t pid = ::fork();
      if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(127);
        int devNull = ::open("/dev/null", O_RDONLY);
        if (devNull >= 0) {
          ::dup2(devNull, 0);
          if (devNull != 0) ::close(devNull);
        }
        ::execv(program.c_str(), argv);
        int err = errno;
        (void)!::write(errorPipe[1], &err, sizeof err);
        ::_exit(127);
      }
      ::close(errorPipe[1]);
      if (pid < 0) {
        r.error = errno;
      } else {
        int err = 0;
        ssize_t n;
        do {
          n = ::read(errorPipe[0], &err, sizeof err);
        } while (n < 0 && errno == EINTR);
        if (n == static_cast<ssize_t>(sizeof err)) {
          r.error = err;
          ::waitpid(pid, nullptr, 0);
        } else {
          r.ok = true;
          r.pid = pid;
          // Reaps the server when it ends so that it does not linger as a zombie.
          std::thread([pid] {
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
          }).detach();
        }
      }
      ::close(errorPipe[0]);
    }
    std::lock_guard<std::mutex> lock(doneMutex);
    result = r;
    done = true;
    doneWake.notify_one();
  };
  {
    std::unique_lock<std::mutex> lock(impl_->mutex);
    // One request at a time: wait for an earlier one to be taken.
    impl_->wake.wait(lock, [this] { return !impl_->task; });
    impl_->task = work;
  }
  impl_->wake.notify_all();
  std::unique_lock<std::mutex> lock(doneMutex);
  doneWake.wait(lock, [&] { return done; });
  return result;
}

std::string FindMcpServerPath() {
  std::string dir = cefview::PathUtil::GetAppDirectory();
  if (dir.empty()) return {};
  std::string path = dir + "/resources/TovraMCP/mcp-server";
  if (cefview::PathUtil::Exists(path)) return path;
  LOG(WARNING) << "MCP server not found at: " << path;
  return {};
}

McpProcessScan FindMcpServerProcesses() {
  McpProcessScan scan;
  DIR* proc = ::opendir("/proc");
  if (!proc) {
    scan.error = static_cast<uint32_t>(errno);
    return scan;
  }
  scan.ok = true;
  while (dirent* entry = ::readdir(proc)) {
    const char* name = entry->d_name;
    if (!*name || !std::all_of(name, name + std::strlen(name), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    if (isOurServer(readProcess(std::string("/proc/") + name)))
      scan.ids.push_back(static_cast<uint32_t>(std::strtoul(name, nullptr, 10)));
  }
  ::closedir(proc);
  std::sort(scan.ids.begin(), scan.ids.end());
  return scan;
}

std::string McpServerLockFilePath() {
  std::string folder = platform::roamingAppDataFolder();
  if (folder.empty()) return {};
  return folder + "/tovra/mcp-server.lock";
}

void CleanupMcpServerLockArtifacts() {
  std::string file = McpServerLockFilePath();
  if (file.empty()) return;
  std::string dir = file + ".lock";
  bool fileRemoved = ::unlink(file.c_str()) == 0;
  bool dirRemoved = ::rmdir(dir.c_str()) == 0;
  if (fileRemoved || dirRemoved) LOG(INFO) << "[VeruziRUR] Cleaned up mcp-server lock artifacts";
}

bool LaunchMcpServer() {
  std::string path = FindMcpServerPath();
  if (path.empty()) {
    LOG(WARNING) << "MCP server path is empty, skipping launch";
    return false;
  }
  if (!g_mcpJob) {
    g_mcpJob = McpJob::create();
    if (!g_mcpJob) {
      LOG(ERROR) << "MCP server job: CreateJobObjectW failed, error: " << errno;
    } else {
      LOG(INFO) << "MCP server job created (kill on parent exit)";
    }
  }
  std::thread(RunMcpServerLauncher, path).detach();
  return true;
}

void RunMcpServerLauncher(std::string path) {
  try {
    LOG(INFO) << "Launching MCP server: " << path;
    McpProcessScan scan = FindMcpServerProcesses();
    if (scan.ok && scan.ids.empty()) CleanupMcpServerLockArtifacts();
    if (path.empty()) {
      LOG(ERROR) << "Failed to convert MCP server path";
      return;
    }
    if (!g_mcpJob) {
      LOG(ERROR) << "MCP server job is unavailable; refusing to launch an unmanaged child";
      return;
    }
    McpJob::SpawnResult result = g_mcpJob->spawn(path);
    if (!result.ok) {
      LOG(ERROR) << "Failed to launch MCP server, error: " << result.error;
      return;
    }
    LOG(INFO) << "MCP server launched successfully, PID: " << result.pid << " (exits with parent)";
  } catch (const std::exception& e) {
    LOG(ERROR) << "[VeruziRUR] Uncaught exception: " << e.what();
  } catch (...) {
    LOG(ERROR) << "[VeruziRUR] Uncaught unknown exception";
  }
}

void TerminateMcpServers() {
  LOG(INFO) << "[VeruziRUR] Searching for mcp-server.exe processes to terminate...";
  McpProcessScan scan = FindMcpServerProcesses();
  if (!scan.ok) {
    LOG(ERROR) << "[VeruziRUR] Failed to create process snapshot, error: " << scan.error;
    return;
  }
  if (scan.ids.empty()) LOG(INFO) << "[VeruziRUR] No mcp-server.exe process found";
  for (uint32_t id : scan.ids) {
    LOG(INFO) << "[VeruziRUR] Found mcp-server.exe (PID: " << id << ")";
    // A process descriptor pins the process: checked again after opening, the signal cannot
    // reach another process that took over a reused id.
    int fd = pidfdOpen(static_cast<pid_t>(id));
    if (fd < 0 && errno == ENOSYS) {
      // A kernel without process descriptors: the id is checked once more just before the signal.
      bool ours = isOurServer(readProcess("/proc/" + std::to_string(id)));
      if (ours && ::kill(static_cast<pid_t>(id), SIGKILL) == 0) {
        LOG(INFO) << "[VeruziRUR] Terminated mcp-server.exe (PID: " << id << ")";
      } else {
        LOG(ERROR) << "[VeruziRUR] Failed to terminate mcp-server.exe (PID: " << id
                   << "), error: " << (ours ? errno : ESRCH);
      }
      continue;
    }
    if (fd < 0) {
      LOG(ERROR) << "[VeruziRUR] Failed to open mcp-server.exe process (PID: " << id << "), error: " << errno;
      continue;
    }
    if (!isOurServer(readProcess("/proc/" + std::to_string(id)))) {
      ::close(fd);
      LOG(ERROR) << "[VeruziRUR] Failed to open mcp-server.exe process (PID: " << id << "), error: " << ESRCH;
      continue;
    }
    if (pidfdSendSignal(fd, SIGKILL) == 0) {
      LOG(INFO) << "[VeruziRUR] Terminated mcp-server.exe (PID: " << id << ")";
    } else {
      LOG(ERROR) << "[VeruziRUR] Failed to terminate mcp-server.exe (PID: " << id << "), error: " << errno;
    }
    ::close(fd);
  }
  CleanupMcpServerLockArtifacts();
}

}  // namespace tovra
