#include "frontend/desktop/src/app/app_config.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>

#include "frontend/desktop/src/app/app_hosts.h"
#include "platform/win/src/executable_path.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/version_resource.h"

namespace fs = std::filesystem;

namespace tovra::paths {

bool createDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::create_directories(fs::path(path), ec);
  if (ec) return false;
  return fs::is_directory(fs::path(path), ec) && !ec;
}

std::string cacheDirectory() {
  std::string base = platform::localAppDataFolder();
  std::string exe = platform::currentExecutablePath();
  if (base.empty() || exe.empty()) return {};
  std::string name = fs::path(exe).stem().string();
  if (name.empty()) return {};
  std::string dir = base + "/" + name;
  return createDirectories(dir) ? dir : std::string();
}

std::string resourcesDirectory() {
  std::string exe = platform::currentExecutablePath();
  if (exe.empty()) return {};
  fs::path appDir = fs::path(exe).parent_path();
  std::error_code ec;
  if (fs::is_directory(appDir / "resources", ec)) return (appDir / "resources").string();
  return appDir.string();
}

}  // namespace tovra::paths

namespace AppConfig {
namespace {

const std::map<std::string, std::string>& environments() {
  static const std::map<std::string, std::string> table = {
      {"production", tovra::hosts::kProduction},
      {"test", tovra::hosts::kTest},
      {"uat", tovra::hosts::kStaging},
  };
  return table;
}

}  // namespace

std::string environmentNameFor(const std::string& host) {
  for (const auto& [name, entryHost] : environments())
    if (entryHost == host) return name;
  return "production";
}

std::string environmentName() {
  return environmentNameFor(webHost());
}
std::string webHost() {
  return tovra::hosts::kWeb;
}
std::string resourceOrigin() {
  return kResourceOrigin;
}

std::string webBaseUrl() {
  static const std::string url = "https://" + webHost();
  return url;
}

std::string appVersionOf(const std::string& path) {
  static const std::string fallback = kVersionFallback;
  if (path.empty()) return fallback;
  std::string version = platform::fileProductVersion(path);
  return version.empty() ? fallback : version;
}

std::string appVersion() {
  return appVersionOf(platform::currentExecutablePath());
}

std::string cacheRootDir() {
  return tovra::paths::cacheDirectory();
}

std::string dataRootDir() {
  std::string root = cacheRootDir();
  if (root.empty()) return {};
  std::string dir = root + "/" + webHost();
  return tovra::paths::createDirectories(dir) ? dir : root;
}

std::string webDistDir() {
  std::string resources = tovra::paths::resourcesDirectory();
  if (resources.empty()) return {};
  std::string env = environmentName();
  return env.empty() ? resources + "/dist" : resources + "/dist/" + env;
}

std::string lastExportDirFile() {
  std::string root = cacheRootDir();
  return root.empty() ? std::string() : root + "/" + kLastExportFileName;
}

std::string loadLastExportDir() {
  std::string file = lastExportDirFile();
  if (file.empty()) return {};
  std::ifstream in{fs::path(file)};
  if (!in) return {};
  std::string line;
  if (!std::getline(in, line) || line.empty()) return {};
  std::error_code ec;
  return fs::is_directory(fs::path(line), ec) ? line : std::string();
}

void saveLastExportDir(const std::string& folder) {
  std::string file = lastExportDirFile();
  if (folder.empty() || file.empty()) return;
  std::ofstream out{fs::path(file), std::ios::trunc};
  out << folder;
}

}  // namespace AppConfig
