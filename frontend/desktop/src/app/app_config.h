#pragma once
// Where the program's data, cache and web content live, which environment of the web service it
// belongs to, and its version. Free queries, safe from any thread.

#include <string>

namespace AppConfig {

inline constexpr const char* kResourceOrigin = "velquin://localhost";
inline constexpr const char* kVersionFallback = "0.0.1";
inline constexpr const char* kLastExportFileName = "last_export_dir";

std::string environmentName();
// The environment whose host is `host` (first by name), "production" when none is.
std::string environmentNameFor(const std::string& host);
std::string webHost();
std::string resourceOrigin();
std::string webBaseUrl();
std::string appVersion();
// The version recorded for the program file at `path`; the fallback when it has none.
std::string appVersionOf(const std::string& path);
std::string cacheRootDir();
std::string dataRootDir();
std::string webDistDir();
std::string lastExportDirFile();
std::string loadLastExportDir();
void saveLastExportDir(const std::string& folder);

}  // namespace AppConfig

namespace tovra::paths {
// The program's folder under the local application data folder, created when missing (named
// after the executable); empty on failure.
std::string cacheDirectory();
// The "resources" folder beside the executable when it exists, else the executable's folder.
std::string resourcesDirectory();
// True when `path` is a directory afterwards.
bool createDirectories(const std::string& path);
}  // namespace tovra::paths
