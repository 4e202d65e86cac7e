#pragma once
// The program's directories and file-system helpers. Paths are UTF-8 texts; failures give an
// empty text or false with a log line, never an exception.

#include <fstream>
#include <string>

namespace cefview {

inline constexpr char kPathSeparator[] = "/";

class PathUtil {
 public:
  // The running executable's directory.
  static std::string GetAppDirectory();
  // "resources" beside the executable when that is a directory, else the executable's directory.
  static std::string GetResourcesDirectory();
  // The user's temporary directory, ending in the separator.
  static std::string GetTempDirectory();
  static std::string GetWorkingDirectory();
  // True when the path is a directory afterwards; an existing non-directory gives false.
  static bool CreateDirectories(const std::string& path);
  static bool Exists(const std::string& path);
  // Removes a file or an empty directory; true when nothing is there afterwards.
  static bool Remove(const std::string& path);
  static std::ifstream OpenInputFile(const std::string& path, bool binary);
  // Truncates the file.
  static std::ofstream OpenOutputFile(const std::string& path, bool binary);
  // The program's cache directory under the local application data folder, named `name` or,
  // when that is empty, after the executable; created when missing.
  static std::string GetCacheDirectory(const std::string& name);
};

}  // namespace cefview
