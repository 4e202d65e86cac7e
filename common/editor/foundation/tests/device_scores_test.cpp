#include "foundation/src/device_scores.h"

#include <gtest/gtest.h>

#include "foundation/src/device_info_source.h"

namespace foundation {
namespace {

DeviceInfo windows(int32_t cores, uint64_t gib, std::string vendor, std::string renderer) {
  DeviceInfo info;
  info.cpuCores = cores;
  info.memoryGiB = gib;
  info.vendor = std::move(vendor);
  info.renderer = std::move(renderer);
  info.kind = static_cast<uint32_t>(DeviceKind::kWindows);
  return info;
}

TEST(DeviceScoresTest, WorkedExamples) {
  const DeviceScores rtx = computeDeviceScores(windows(8, 16, "NVIDIA", "NVIDIA GeForce RTX 3060"));
  EXPECT_FLOAT_EQ(rtx.cpuScore, 85);
  EXPECT_FLOAT_EQ(rtx.memoryScore, 90);
  EXPECT_FLOAT_EQ(rtx.gpuScore, 90);
  EXPECT_FLOAT_EQ(rtx.platformScore, 80);
  EXPECT_FLOAT_EQ(rtx.total, 87.0f);
  EXPECT_EQ(rtx.tier, 3);

  const DeviceScores uhd = computeDeviceScores(windows(4, 8, "Intel", "Intel(R) UHD Graphics 620"));
  EXPECT_FLOAT_EQ(uhd.cpuScore, 60);
  EXPECT_FLOAT_EQ(uhd.memoryScore, 75);
  EXPECT_FLOAT_EQ(uhd.gpuScore, 45);
  EXPECT_FLOAT_EQ(uhd.total, 60.75f);
  EXPECT_EQ(uhd.tier, 1);

  DeviceInfo damped = windows(8, 16, "NVIDIA", "NVIDIA GeForce RTX 3060");
  damped.dampScore = true;
  EXPECT_NEAR(computeDeviceScores(damped).total, 60.9f, 1e-4);
  EXPECT_EQ(computeDeviceScores(damped).tier, 1);
}

TEST(DeviceScoresTest, CoreAndMemoryTables) {
  struct Case {
    int32_t cores;
    float score;
  };
  for (const Case& c : {Case{-3, 20}, Case{1, 20}, Case{2, 35}, Case{3, 47.5f}, Case{7, 78.75f},
                        Case{15, 98.125f}, Case{16, 100}, Case{64, 100}}) {
    EXPECT_FLOAT_EQ(computeDeviceScores(windows(c.cores, 4, "", "")).cpuScore, c.score) << c.cores;
  }
  struct MemCase {
    uint64_t gib;
    float score;
  };
  for (const MemCase& c : {MemCase{0, 15}, MemCase{1, 15}, MemCase{3, 40}, MemCase{4, 50},
                           MemCase{15, 88.125f}, MemCase{31, 99.375f}, MemCase{32, 100}}) {
    EXPECT_FLOAT_EQ(computeDeviceScores(windows(4, c.gib, "", "")).memoryScore, c.score) << c.gib;
  }
}

TEST(DeviceScoresTest, TierBoundaries) {
  // 4 cores, 32 GiB and an RTX 4090 total exactly 85.
  const DeviceScores exact = computeDeviceScores(windows(4, 32, "NVIDIA", "RTX 4090"));
  EXPECT_EQ(exact.total, 85.0f);
  EXPECT_EQ(exact.tier, 3);
  const DeviceScores below = computeDeviceScores(windows(4, 31, "NVIDIA", "RTX 4090"));
  EXPECT_LT(below.total, 85.0f);
  EXPECT_EQ(below.tier, 2);
  EXPECT_EQ(computeDeviceScores(windows(1, 1, "", "")).tier, 0);
}

TEST(DeviceScoresTest, WindowsAdapterRules) {
  struct Case {
    const char* vendor;
    const char* renderer;
    float score;
  };
  const Case cases[] = {
      {"", "Microsoft Windows Generic adapter RTX 4090", 50},
      {"", "microsoft windows generic", 50},  // the first rule keeps its case
      {"NVIDIA", "NVIDIA GeForce RTX 4070", 100},
      {"NVIDIA", "NVIDIA GeForce RTX2080", 90},
      {"NVIDIA", "NVIDIA GeForce GTX 1650", 75},
      {"NVIDIA", "NVIDIA GeForce GTX 1080", 75},
      {"NVIDIA", "NVIDIA GeForce GTX 970", 65},
      {"NVIDIA", "NVIDIA GeForce MX450", 60},
      {"AMD", "AMD Radeon RX 7900 XTX", 98},
      {"AMD", "AMD Radeon RX 6700 XT", 85},
      {"AMD", "AMD Radeon RX 5500", 75},
      {"AMD", "AMD Radeon(TM) Graphics", 65},
      {"Intel", "Intel(R) Arc(TM) A770", 75},
      {"Intel", "Intel(R) Iris(R) Xe Graphics", 55},
      {"Intel", "Intel Iris Pro 580", 50},
      {"", "Intel(R) UHD Graphics 620", 45},
      {"NVIDIA", "Quadro K600", 60},
      {"AMD", "FirePro", 58},
      {"Unknown", "Some Adapter", 50},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(classifyWindowsAdapter(c.vendor, c.renderer), c.score) << c.renderer;
  }
}

TEST(DeviceScoresTest, MacAndWebRules) {
  EXPECT_FLOAT_EQ(classifyMacRenderer("Apple M2 Ultra"), 98);
  EXPECT_FLOAT_EQ(classifyMacRenderer("Apple M1 Max"), 90);
  EXPECT_FLOAT_EQ(classifyMacRenderer("Intel Iris Pro"), 80);  // "pro" comes first
  EXPECT_FLOAT_EQ(classifyMacRenderer("Apple M3"), 70);
  EXPECT_FLOAT_EQ(classifyMacRenderer("Intel Iris Xe"), 55);
  EXPECT_FLOAT_EQ(classifyMacRenderer("Intel HD"), 45);
  EXPECT_FLOAT_EQ(classifyMacRenderer("Apple GPU"), 60);
  EXPECT_FLOAT_EQ(classifyWebRenderer(""), 45);
  EXPECT_FLOAT_EQ(classifyWebRenderer("WebGL Mobile"), 40);
  EXPECT_FLOAT_EQ(classifyWebRenderer("WebKit WebGL"), 55);

  DeviceInfo web;
  web.kind = static_cast<uint32_t>(DeviceKind::kWeb);
  web.renderer = "WebKit WebGL";
  EXPECT_FLOAT_EQ(computeDeviceScores(web).gpuScore, 55);
  EXPECT_FLOAT_EQ(computeDeviceScores(web).platformScore, 65);
  DeviceInfo other;
  other.kind = 7;
  EXPECT_FLOAT_EQ(computeDeviceScores(other).gpuScore, 50);
  EXPECT_FLOAT_EQ(computeDeviceScores(other).platformScore, 50);
  for (uint32_t kind : {0u, 1u, 2u, 7u}) {
    DeviceInfo limited;
    limited.kind = kind;
    limited.limitedPlatform = true;
    EXPECT_FLOAT_EQ(computeDeviceScores(limited).platformScore, 40);
  }
}

TEST(DeviceInfoSourceTest, LinuxSourceReportsThisMachine) {
  const DeviceInfo info = LinuxDeviceInfoSource().deviceInfo();
  EXPECT_GE(info.cpuCores, 1);
  EXPECT_GE(info.memoryGiB, 1u);
  EXPECT_EQ(info.kind, static_cast<uint32_t>(DeviceKind::kWindows));
  // Without a display the software renderer still answers; vendor and renderer come together.
  EXPECT_EQ(info.vendor.empty(), info.renderer.empty());
  EXPECT_LE(info.renderer.size(), 255u);
}

TEST(DeviceInfoSourceTest, VendorNames) {
  EXPECT_EQ(adapterVendorName("NVIDIA Corporation", "NVIDIA GeForce RTX 3060/PCIe/SSE2"), "NVIDIA");
  EXPECT_EQ(adapterVendorName("AMD", "AMD Radeon RX 6700 XT"), "AMD");
  EXPECT_EQ(adapterVendorName("Mesa", "AMD Radeon Graphics (radeonsi)"), "AMD");
  EXPECT_EQ(adapterVendorName("Intel", "Mesa Intel(R) UHD Graphics 620"), "Intel");
  EXPECT_EQ(adapterVendorName("Mesa", "llvmpipe (LLVM 15.0.6, 256 bits)"), "Unknown");
}

}  // namespace
}  // namespace foundation
