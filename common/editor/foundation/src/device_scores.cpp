#include "foundation/src/device_scores.h"

#include <cctype>
#include <regex>

namespace foundation {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

bool matches(const std::string& text, const std::regex& pattern) {
  return std::regex_search(text, pattern);
}

std::regex pattern(const char* source) {
  return std::regex(source, std::regex::ECMAScript | std::regex::icase);
}

float cpuScore(int32_t cores) {
  if (cores >= 16) return 100;
  if (cores >= 8) return 85 + static_cast<float>(cores - 8) * 1.875f;
  if (cores >= 4) return 60 + static_cast<float>(cores - 4) * 6.25f;
  if (cores >= 2) return 35 + static_cast<float>(cores - 2) * 12.5f;
  return 20;
}

float memoryScore(uint64_t gib) {
  if (gib >= 32) return 100;
  if (gib >= 16) return 90 + static_cast<float>(gib - 16) * 0.625f;
  if (gib >= 8) return 75 + static_cast<float>(gib - 8) * 1.875f;
  if (gib >= 4) return 50 + static_cast<float>(gib - 4) * 6.25f;
  if (gib >= 2) return 30 + static_cast<float>(gib - 2) * 10;
  return 15;
}

}  // namespace

float classifyWindowsAdapter(std::string_view vendor, std::string_view renderer) {
  if (renderer.find("Windows Generic") != std::string_view::npos) return 50;
  static const std::regex kRtxNew = pattern(R"(rtx\s*[4-9]\d{1,2})");
  static const std::regex kRtxOld = pattern(R"(rtx\s*[23]\d{1,2})");
  static const std::regex kGtxOld = pattern(R"(gtx\s*[6-9]\d{2})");
  static const std::regex kRx67 = pattern(R"(rx\s*[67]\d{3})");
  static const std::regex kRx5 = pattern(R"(rx\s*5\d{3})");
  const std::string r = lower(renderer);
  const std::string v = lower(vendor);
  if (matches(r, kRtxNew)) return 100;
  if (matches(r, kRtxOld)) return 90;
  if (contains(r, "rtx 16") || contains(r, "gtx 16")) return 75;
  if (contains(r, "gtx 10")) return 75;
  if (matches(r, kGtxOld)) return 65;
  if (contains(r, "mx")) return 60;
  if (contains(r, "rx 7900") || contains(r, "rx 7800")) return 98;
  if (matches(r, kRx67)) return 85;
  if (matches(r, kRx5)) return 75;
  if (contains(r, "radeon") || contains(r, "rx ")) return 65;
  if (contains(v, "intel") || contains(r, "intel")) {
    if (contains(r, "arc")) return 75;
    if (contains(r, "iris xe") || contains(r, "xe graphics")) return 55;
    if (contains(r, "iris plus") || contains(r, "iris pro")) return 50;
    return 45;
  }
  if (contains(v, "nvidia")) return 60;
  if (contains(v, "amd")) return 58;
  return 50;
}

float classifyMacRenderer(std::string_view renderer) {
  static const std::regex kMSeries = pattern(R"(\bm\d+\b)");
  const std::string r = lower(renderer);
  if (contains(r, "ultra")) return 98;
  if (contains(r, "max")) return 90;
  if (contains(r, "pro")) return 80;
  if (matches(r, kMSeries)) return 70;
  if (contains(r, "intel")) {
    if (contains(r, "iris xe")) return 55;
    if (contains(r, "iris plus")) return 50;
    return 45;
  }
  return 60;
}

float classifyWebRenderer(std::string_view renderer) {
  const std::string r = lower(renderer);
  if (!contains(r, "webgl")) return 45;
  if (contains(r, "mobile")) return 40;
  return 55;
}

DeviceScores computeDeviceScores(const DeviceInfo& info) {
  DeviceScores scores;
  scores.cpuScore = cpuScore(info.cpuCores);
  scores.memoryScore = memoryScore(info.memoryGiB);
  switch (info.kind) {
    case static_cast<uint32_t>(DeviceKind::kWeb):
      scores.gpuScore = classifyWebRenderer(info.renderer);
      break;
    case static_cast<uint32_t>(DeviceKind::kWindows):
      scores.gpuScore = classifyWindowsAdapter(info.vendor, info.renderer);
      break;
    case static_cast<uint32_t>(DeviceKind::kMac):
      scores.gpuScore = classifyMacRenderer(info.renderer);
      break;
    default:
      scores.gpuScore = 50;
  }
  if (info.limitedPlatform) {
    scores.platformScore = 40;
  } else {
    switch (info.kind) {
      case static_cast<uint32_t>(DeviceKind::kWeb):
        scores.platformScore = 65;
        break;
      case static_cast<uint32_t>(DeviceKind::kMac):
        scores.platformScore = 85;
        break;
      case static_cast<uint32_t>(DeviceKind::kWindows):
        scores.platformScore = 80;
        break;
      default:
        scores.platformScore = 50;
    }
  }
  float total = ((scores.cpuScore * 0.3f + scores.memoryScore * 0.2f) + scores.gpuScore * 0.35f) +
                scores.platformScore * 0.15f;
  if (info.dampScore) total *= 0.7f;
  scores.total = total;
  scores.tier = total >= 85 ? 3 : total >= 65 ? 2 : total >= 45 ? 1 : 0;
  return scores;
}

}  // namespace foundation
