#include "platform/win/src/version_resource.h"

#include <fstream>

namespace platform {

namespace {
// A version resource is a few hundred bytes; anything far larger is not one.
constexpr std::streamsize kMaxResourceBytes = 64 * 1024;
}  // namespace

std::string versionResourceValue(const std::string& path, const std::string& name) {
  if (path.empty() || name.empty()) return {};
  std::ifstream in(path + kVersionResourceSuffix, std::ios::binary);
  if (!in) return {};
  std::string line;
  std::streamsize seen = 0;
  while (std::getline(in, line)) {
    seen += static_cast<std::streamsize>(line.size()) + 1;
    if (seen > kMaxResourceBytes) return {};
    if (!line.empty() && line.back() == '\r') line.pop_back();
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (line.compare(0, eq, name) == 0 && eq == name.size()) return line.substr(eq + 1);
  }
  return {};
}

std::string fileProductVersion(const std::string& path) {
  return versionResourceValue(path, "ProductVersion");
}

}  // namespace platform
