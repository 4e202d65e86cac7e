#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace foundation {

enum class DeviceKind : uint32_t { kWeb = 0, kMac = 1, kWindows = 2 };

// Facts about the machine, from the platform's device-information source.
struct DeviceInfo {
  int32_t cpuCores = 0;    // logical processors
  uint64_t memoryGiB = 4;  // physical memory in GiB, rounded down; 4 when unknown
  std::string vendor;      // "NVIDIA", "AMD", "Intel", "Unknown", or empty without an adapter
  std::string renderer;    // adapter description, UTF-8
  uint32_t kind = static_cast<uint32_t>(DeviceKind::kWindows);
  bool limitedPlatform = false;  // platform score 40
  bool dampScore = false;        // total x 0.7
};

struct DeviceScores {
  int32_t tier = 1;  // 0 weakest ... 3 strongest
  float total = 0;
  float cpuScore = 0;
  float memoryScore = 0;
  float gpuScore = 0;
  float platformScore = 0;
};

// 0-100 scores of processor, memory, graphics adapter and platform, their weighted total and
// the quality tier it gives. Pure.
DeviceScores computeDeviceScores(const DeviceInfo& info);

// Graphics scores by adapter name, one rule list per platform kind.
float classifyWebRenderer(std::string_view renderer);
float classifyMacRenderer(std::string_view renderer);
float classifyWindowsAdapter(std::string_view vendor, std::string_view renderer);

}  // namespace foundation
