#pragma once
// Crash reporting of the browser process: start-up of the crash library, the signed-in user and
// the open tabs attached to future reports, and child processes' minidumps turned into events.

#include <string>
#include <vector>

struct sentry_options_s;

namespace tovra {

struct TabSnapshot {
  int32_t selectedIndex = -1;
  std::vector<std::string> urls;
};

class SentryWrapper {
 public:
  static SentryWrapper& instance();

  void init(const std::string& databaseDir);
  int start();
  void setUser(const std::string& id, const std::string& username, const std::string& email);
  void setUserFromJson(const std::string& json);
  void setTabContext(const TabSnapshot& tabs);
  // The event identifier (36 characters; all zero digits when the capture failed).
  std::string captureMinidump(const std::string& path);

 private:
  sentry_options_s* options_ = nullptr;
};

// The environment variable under which child processes write their crash dumps.
inline constexpr const char* kDumpLocationEnv = "BREAKPAD_DUMP_LOCATION";

}  // namespace tovra
