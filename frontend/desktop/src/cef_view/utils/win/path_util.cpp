#include "cef_view/utils/win/path_util.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/executable_path.h"
#include "platform/win/src/local_app_data.h"

namespace cefview {
namespace {

namespace fs = std::filesystem;

bool isNotFound(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

std::string executablePath() {
  errno = 0;
  std::string path = platform::currentExecutablePath();
  if (path.empty()) LOG(ERROR) << "Failed to get module file name: " << errno;
  return path;
}

}  // namespace

std::string PathUtil::GetAppDirectory() {
  std::string path = executablePath();
  if (path.empty()) return {};
  return fs::path(path).parent_path().string();
}

std::string PathUtil::GetResourcesDirectory() {
  std::string appDirectory = GetAppDirectory();
  if (appDirectory.empty()) return {};
  fs::path resources = fs::path(appDirectory) / "resources";
  std::error_code ec;
  if (fs::is_directory(resources, ec)) return resources.string();
  return appDirectory;
}

std::string PathUtil::GetTempDirectory() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) return {};
  std::string text = temp.string();
  if (text.empty()) return {};
  if (text.back() != '/') text += kPathSeparator;
  return text;
}

std::string PathUtil::GetWorkingDirectory() {
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  if (ec) return {};
  return current.string();
}

bool PathUtil::CreateDirectories(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  if (!ec && fs::exists(status)) return fs::is_directory(status);
  ec.clear();
  fs::create_directories(path, ec);
  if (ec) {
    LOG(ERROR) << "Failed to create directory: " << path << " error: " << ec.message();
    return false;
  }
  // create_directories reports false for a path ending in a separator although it made it.
  return fs::is_directory(path, ec);
}

bool PathUtil::Exists(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::file_status status = fs::status(path, ec);
  bool exists = status.type() != fs::file_type::none && status.type() != fs::file_type::not_found;
  if (ec && !exists && !isNotFound(ec)) {
    LOG(WARNING) << "PathUtil::Exists failed: " << path << " error=" << ec.message();
  }
  return exists;
}

bool PathUtil::Remove(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  fs::remove(path, ec);
  if (!ec || isNotFound(ec)) return true;
  LOG(WARNING) << "PathUtil::Remove failed: " << path << " error=" << ec.message();
  return false;
}

std::ifstream PathUtil::OpenInputFile(const std::string& path, bool binary) {
  return std::ifstream(fs::path(path), binary ? std::ios::in | std::ios::binary : std::ios::in);
}

std::ofstream PathUtil::OpenOutputFile(const std::string& path, bool binary) {
  std::ios::openmode mode = std::ios::out | std::ios::trunc;
  if (binary) mode |= std::ios::binary;
  return std::ofstream(fs::path(path), mode);
}

std::string PathUtil::GetCacheDirectory(const std::string& name) {
  std::string folder = name;
  if (folder.empty()) {
    std::string exe = platform::currentExecutablePath();
    if (!exe.empty()) folder = fs::path(exe).stem().string();
  }
  if (folder.empty()) {
    LOG(ERROR) << "Failed to resolve cache directory name";
    return {};
  }
  std::string localAppData = platform::localAppDataFolder();
  if (localAppData.empty()) {
    LOG(ERROR) << "Failed to get LocalAppData path";
    return {};
  }
  std::string directory = localAppData + kPathSeparator + folder;
  if (!CreateDirectories(directory)) {
    LOG(ERROR) << "Failed to create cache directory: " << directory;
    return {};
  }
  return directory;
}

}  // namespace cefview
