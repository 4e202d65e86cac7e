#pragma once
// The engine's facts about the machine on Linux: the resources and cache folders, memory use,
// attached displays with their colour spaces, and the processor, memory and graphics adapter.
// Stateless; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tovra {

struct PlatformMemoryUsage {
  uint64_t workingSetBytes = 0;
  uint64_t totalPhysicalBytes = 0;
};

struct PlatformDeviceInfo {
  uint32_t processorCount = 0;
  uint64_t memoryGiB = 4;
  std::string gpuVendor;
  std::string gpuName;
  int32_t adapterKind = 2;
  bool limitedPlatform = false;
  bool dampScore = false;
};

// One attached display as the system describes it.
struct DisplayDescription {
  std::string name;             // empty when the system gives none
  std::string iccProfileBytes;  // empty without a profile
};

class PlatformInfo {
 public:
  virtual ~PlatformInfo() = default;
  // The "resources" folder beside the executable.
  virtual std::string resourcesPath() const;
  // The engine's cache under the local application data folder; empty when that is unknown.
  virtual std::string cacheDirectory() const;
  virtual PlatformMemoryUsage memoryUsage() const;
  // [{"displayName":...,"colorSpaces":...},...] of the connected displays; "[]" for none.
  virtual std::string displaysJson() const;
  virtual PlatformDeviceInfo deviceInfo() const;
};

// The colour-space name of an ICC profile: "Display P3", "Adobe RGB", "ProPhoto RGB" or "sRGB".
std::string colorSpaceFromIccProfile(std::string_view profile);
// The JSON array text of the displays, each with its name ("Display <n>" when it has none) and
// the colour space of its profile (sRGB without one).
std::string displaysJsonFrom(const std::vector<DisplayDescription>& displays);
// The monitor name of an EDID block (its 0xFC descriptor), empty without one.
std::string monitorNameFromEdid(std::string_view edid);

}  // namespace tovra
