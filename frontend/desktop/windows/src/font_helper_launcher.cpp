#include "font_helper_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "cef_view/utils/win/path_util.h"
#include "platform/cef/src/cef_logging.h"

extern char** environ;

namespace tovra {

std::string FindFontHelperPath() {
  std::string dir = cefview::PathUtil::GetAppDirectory();
  if (dir.empty()) return {};
  std::string path = dir + "/font-helper/font-helper";
  return cefview::PathUtil::Exists(path) ? path : std::string();
}

bool LaunchFontHelperAsync() {
  std::string path = FindFontHelperPath();
  if (path.empty()) {
    LOG(ERROR) << "[FontHelper] font-helper.exe not found";
    return false;
  }
  LOG(INFO) << "[FontHelper] Starting async launch: " << path;
  std::thread(RunFontHelper, path).detach();
  return true;
}

void RunFontHelper(std::string path) {
  try {
    LOG(INFO) << "[FontHelper] Launching font-helper process: " << path;
    if (path.empty()) {
      LOG(ERROR) << "[FontHelper] Failed to convert path to wide string";
      return;
    }
    char* argv[] = {path.data(), nullptr};
    pid_t pid = 0;
    // Standard input comes from /dev/null: the helper runs without a console of its own.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      LOG(ERROR) << "[FontHelper] Failed to create process, error code: " << rc;
      return;
    }
    LOG(INFO) << "[FontHelper] Process started successfully, PID: " << pid;
    int status = 0;
    pid_t waited;
    do {
      waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // A helper ended by a signal reports 128 + the signal, as a shell would; an unreadable
    // status counts as 0.
    unsigned code = 0;
    if (waited == pid) {
      if (WIFEXITED(status))
        code = static_cast<unsigned>(WEXITSTATUS(status));
      else if (WIFSIGNALED(status))
        code = 128u + static_cast<unsigned>(WTERMSIG(status));
    }
    if (code != 0) {
      LOG(WARNING) << "[FontHelper] Process exited with code: " << code;
    } else {
      LOG(INFO) << "[FontHelper] Process completed successfully";
    }
  } catch (const std::exception& e) {
    LOG(ERROR) << "[FontHelper] Uncaught exception: " << e.what();
  } catch (...) {
    LOG(ERROR) << "[FontHelper] Uncaught unknown exception";
  }
}

}  // namespace tovra
