#include "platform/win/src/local_app_data.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string localAppDataFolder() {
  if (const char* over = std::getenv(kLocalAppDataEnv)) return over;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
  return {};
}

std::string roamingAppDataFolder() {
  if (const char* over = std::getenv(kRoamingAppDataEnv)) return over;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return xdg;
  if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config";
  return {};
}

std::string platformStateFolder() {
  std::string base = localAppDataFolder();
  if (base.empty()) return {};
  std::string dir = base + "/TovraPlatform";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) return {};
  return dir;
}

}  // namespace platform
