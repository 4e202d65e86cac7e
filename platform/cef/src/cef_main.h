#pragma once
// Process start-up in every role, the browser process's settings and its message loop.
//
// One executable serves every role; the role is the "type" switch of the command line (none or
// an empty value: the browser process). CefExecuteProcess runs a sub-process role to its end and
// returns its exit code, or -1 in the browser process, which then calls CefInitialize.
//
// The message loop is a poll loop on the thread that runs it, which becomes the UI thread
// (TID_UI): it runs the due tasks, then sleeps until the next delayed task, a quit request or a
// wake-up, at most kMessageLoopMaxSleepMs (posts from other threads wait at most that long).
// The UI runner's clock follows real time while the loop runs. A quit request takes effect
// after the task that makes it and the others due at the same millisecond.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cef/src/cef_app.h"
#include "platform/cef/src/cef_logging.h"

using cef_color_t = uint32_t;

struct CefMainArgs {
  CefMainArgs() = default;
  CefMainArgs(int argcIn, char** argvIn) : argc(argcIn), argv(argvIn) {}
  int argc = 0;
  char** argv = nullptr;
};

struct CefSettings {
  size_t size = sizeof(CefSettings);
  bool no_sandbox = false;
  CefString browser_subprocess_path;
  bool multi_threaded_message_loop = false;
  bool external_message_pump = false;
  bool windowless_rendering_enabled = false;
  bool command_line_args_disabled = false;
  CefString cache_path;
  CefString root_cache_path;
  bool persist_session_cookies = false;
  CefString user_agent;
  CefString user_agent_product;
  CefString locale;
  CefString log_file;
  cef_log_severity_t log_severity = LOGSEVERITY_DEFAULT;
  int log_items = 0;
  CefString javascript_flags;
  CefString resources_dir_path;
  CefString locales_dir_path;
  int remote_debugging_port = 0;
  cef_color_t background_color = 0;
  CefString accept_language_list;
  CefString cookieable_schemes_list;
  bool cookieable_schemes_exclude_defaults = false;
};

inline constexpr int kMessageLoopMaxSleepMs = 5;

// -1 in the browser process; otherwise runs the role's application callbacks (command-line
// processing, custom schemes, and in a renderer OnWebKitInitialized) and returns 0.
int CefExecuteProcess(const CefMainArgs& args, CefRefPtr<CefApp> application, void* windowsSandboxInfo);
// Browser process: applies the settings (log file and severity, cache directory), sets the
// global command line from `args`, calls the application's command-line, scheme and
// context-initialised callbacks. False when CEF is initialised already or the cache directory
// cannot be created; CefGetExitCode then tells why.
bool CefInitialize(const CefMainArgs& args, const CefSettings& settings, CefRefPtr<CefApp> application,
                   void* windowsSandboxInfo);
void CefRunMessageLoop();
// Makes the running loop return; from any thread. Without a running loop it does nothing.
void CefQuitMessageLoop();
// Ends what CefInitialize started: the log goes back to standard error, custom schemes are
// forgotten, and CefInitialize may be called again.
void CefShutdown();
int CefGetExitCode();

enum cef_resultcode_t {
  CEF_RESULT_CODE_NORMAL_EXIT = 0,
  CEF_RESULT_CODE_KILLED = 1,
  CEF_RESULT_CODE_BAD_PROCESS_TYPE = 6,
  CEF_RESULT_CODE_PROFILE_DIRECTORY_ERROR = 22,
  CEF_RESULT_CODE_ALREADY_INITIALIZED = 1000,
};

namespace cef {
// The process's own arguments (from /proc/self/cmdline), the program first.
std::vector<std::string> processArguments();
// The arguments in `args`, or the process's own ones when `args` has none.
std::vector<std::string> mainArguments(const CefMainArgs& args);
// The process role given by a command line: "browser" when it has no "type" switch, else the
// switch's value (which may be empty).
std::string processTypeOf(const std::vector<std::string>& argv);
bool isInitialized();
// The settings of the running CEF (a default record when it is not initialised).
CefSettings initializedSettings();
// Wakes the running loop from its sleep (any thread), so that tasks posted from elsewhere run
// without waiting for the sleep to end.
void wakeMessageLoop();
}  // namespace cef
