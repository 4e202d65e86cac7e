#include "frontend/desktop/src/editor_wrapper/platform_info.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/src/device_info_source.h"
#include "frontend/desktop/src/perf/perf_trace.h"
#include "platform/win/src/executable_path.h"
#include "platform/win/src/local_app_data.h"

namespace tovra {

namespace {

constexpr size_t kMaxProfileBytes = 1048575;
constexpr size_t kIccHeaderBytes = 128;

// Case-insensitive search for ASCII `needle` in `bytes`, as ASCII or as UTF-16 big-endian.
bool containsText(std::string_view bytes, std::string_view needle) {
  auto eq = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  if (std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end(), eq) != bytes.end()) return true;
  std::string wide;
  for (char c : needle) {
    wide += '\0';
    wide += c;
  }
  return std::search(bytes.begin(), bytes.end(), wide.begin(), wide.end(), eq) != bytes.end();
}

std::string readFile(const std::filesystem::path& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes;
  char buffer[4096];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
    if (bytes.size() > limit) return {};
  }
  return bytes;
}

uint64_t meminfoTotalBytes() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (in >> key >> kib >> unit) {
    if (key == "MemTotal:") return kib * 1024;
  }
  return 0;
}

}  // namespace

std::string colorSpaceFromIccProfile(std::string_view profile) {
  if (profile.size() < kIccHeaderBytes || profile.substr(16, 4) != "RGB ") return "sRGB";
  if (containsText(profile, "display p3") || containsText(profile, "dci-p3")) return "Display P3";
  if (containsText(profile, "Adobe RGB")) return "Adobe RGB";
  if (containsText(profile, "ProPhoto")) return "ProPhoto RGB";
  return "sRGB";
}

std::string monitorNameFromEdid(std::string_view edid) {
  // Four 18-byte descriptors from offset 54; a display name descriptor is 00 00 00 FC 00.
  for (size_t offset = 54; offset + 18 <= std::min<size_t>(edid.size(), 126); offset += 18) {
    const std::string_view d = edid.substr(offset, 18);
    if (d[0] != 0 || d[1] != 0 || d[2] != 0 || static_cast<unsigned char>(d[3]) != 0xFC) continue;
    std::string name(d.substr(5, 13));
    // The name ends with a line feed and is padded with spaces.
    if (const size_t lf = name.find('\n'); lf != std::string::npos) name.resize(lf);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }
  return {};
}

std::string displaysJsonFrom(const std::vector<DisplayDescription>& displays) {
  std::string out = "[";
  for (size_t n = 0; n < displays.size(); ++n) {
    const std::string name = displays[n].name.empty() ? "Display " + std::to_string(n + 1) : displays[n].name;
    const std::string space =
        displays[n].iccProfileBytes.empty() ? "sRGB" : colorSpaceFromIccProfile(displays[n].iccProfileBytes);
    if (n) out += ",";
    out += "{\"displayName\":\"" + jsonEscape(name) + "\",\"colorSpaces\":\"" + jsonEscape(space) + "\"}";
  }
  return out + "]";
}

std::string PlatformInfo::resourcesPath() const {
  const std::string exe = platform::currentExecutablePath();
  if (exe.empty()) return {};
  return (std::filesystem::path(exe).parent_path() / "resources").string();
}

std::string PlatformInfo::cacheDirectory() const {
  const std::string base = platform::localAppDataFolder();
  if (base.empty()) return {};
  return (std::filesystem::path(base) / "CorvaneDesign" / "cache").string();
}

PlatformMemoryUsage PlatformInfo::memoryUsage() const {
  PlatformMemoryUsage usage;
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0, resident = 0;
  if (statm >> pages >> resident)
    usage.workingSetBytes = resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  usage.totalPhysicalBytes = meminfoTotalBytes();
  return usage;
}

std::string PlatformInfo::displaysJson() const {
  // Connected DRM connectors, in name order; no display server is consulted.
  std::vector<std::filesystem::path> connectors;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/sys/class/drm", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("card", 0) == 0 && name.find('-') != std::string::npos) connectors.push_back(entry.path());
  }
  std::sort(connectors.begin(), connectors.end());
  std::vector<DisplayDescription> displays;
  for (const auto& connector : connectors) {
    std::string status = readFile(connector / "status", 64);
    if (status.rfind("connected", 0) != 0) continue;
    displays.push_back({monitorNameFromEdid(readFile(connector / "edid", 65536)), {}});
  }
  return displaysJsonFrom(displays);
}

PlatformDeviceInfo PlatformInfo::deviceInfo() const {
  PlatformDeviceInfo info;
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  info.processorCount = processors > 0 ? static_cast<uint32_t>(processors) : 0;
  if (const uint64_t total = meminfoTotalBytes()) info.memoryGiB = total >> 30;
  const foundation::DeviceInfo device = foundation::deviceInfoSource()->deviceInfo();
  info.gpuVendor = device.vendor;
  info.gpuName = device.renderer;
  return info;
}

}  // namespace tovra
