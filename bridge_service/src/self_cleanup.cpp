#include "bridge_service/src/self_cleanup.h"

#include <sys/stat.h>

#include <string>

#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/src/bridge_log.h"
#include "platform/win/src/run_key.h"

namespace bridge_service {

namespace {
bool Exists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}
}  // namespace

bool ShouldPerformSelfCleanup() {
  if (!Exists(GetMainAppPath())) {
    WriteLog(LogLevel::Info, "ShouldPerformSelfCleanup: main app not installed");
    return true;
  }
  if (!IsAppVersionCompatible()) {
    WriteLog(LogLevel::Info, "ShouldPerformSelfCleanup: app version incompatible");
    return true;
  }
  if (Exists(GetExecutablePath())) return false;
  WriteLog(LogLevel::Info, "ShouldPerformSelfCleanup: self executable no longer exists");
  return true;
}

bool IsAppVersionCompatible() {
  std::string version = GetFileProductVersion(GetMainAppPath());
  if (version.empty()) {
    WriteLog(LogLevel::Warning, "IsAppVersionCompatible: Cannot read app version");
    return false;
  }
  if (CompareVersions(version, kMinimumAppVersion) < 0) {
    WriteLog(LogLevel::Info,
             "IsAppVersionCompatible: app=" + version + " < min=" + kMinimumAppVersion + ", incompatible");
    return false;
  }
  return true;
}

bool PerformSelfCleanup() {
  if (auto key = platform::RunKey::open()) key->deleteValue(kRunValueName);
  WriteLog(LogLevel::Info, "Self-cleanup: removed auto-start registry entry");
  return true;
}

}  // namespace bridge_service
