#include "environment_check.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/win/src/system_functions.h"
#include "platform/win/src/system_metrics.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

class EnvironmentCheckTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    g_webFallback = false;
    g_gpuCheckSummary.clear();
    g_gpuCheckFailed = false;
  }
  void TearDown() override {
    platform::setSystemVersion({});
    platform::setRemoteSession(false);
    g_webFallback = false;
    WindowsTest::TearDown();
  }
};

CheckResult result(CheckCode code, uint32_t hr = 0, uint32_t vendor = 0, uint32_t device = 0) {
  return {code, static_cast<int32_t>(hr), vendor, device};
}

TEST_F(EnvironmentCheckTest, SummariesOfTheVerdicts) {
  struct Case {
    CheckResult probe;
    uint32_t build;
    bool fallbackBefore;
    const char* summary;
    bool failed;
    bool fallback;
    size_t errorLinesAtOnce;
  } cases[] = {
      {result(CheckCode::kOk), 22621, false, "[GpuCheck] PASS code=OK", false, false, 0},
      {result(CheckCode::kOk, 0, 0x8086, 0x3e92), 19045, false,
       "[GpuCheck] PASS code=OK vendor=0x8086 device=0x3e92 (forced web-fallback: Win10 + Intel iGPU)", false,
       true, 0},
      {result(CheckCode::kOk, 0, 0x8086, 0x3e92), 21999, false,
       "[GpuCheck] PASS code=OK vendor=0x8086 device=0x3e92 (forced web-fallback: Win10 + Intel iGPU)", false,
       true, 0},
      {result(CheckCode::kOk, 0, 0x8086, 0x3e92), 22000, false,
       "[GpuCheck] PASS code=OK vendor=0x8086 device=0x3e92", false, false, 0},
      {result(CheckCode::kOk, 0, 0x10de), 19045, false, "[GpuCheck] PASS code=OK vendor=0x10de", false, false,
       0},
      {result(CheckCode::kAngleInterop, 0x80070057, 0x10de, 0x2204), 22621, false,
       "[GpuCheck] FAIL code=E_ANGLE_INTEROP hr=0x80070057 vendor=0x10de device=0x2204 (auto web-fallback)",
       true, true, 1},
      {result(CheckCode::kNoD3D11, 0x3001), 22621, false,
       "[GpuCheck] FAIL code=E_NO_D3D11 hr=0x3001 (auto web-fallback)", true, true, 1},
      {result(CheckCode::kNoSharedTex, 0x80004002), 22621, false,
       "[GpuCheck] FAIL code=E_NO_SHARED_TEX hr=0x80004002 (auto web-fallback)", true, true, 1},
      {result(static_cast<CheckCode>(9)), 22621, false, "[GpuCheck] FAIL code=UNKNOWN (auto web-fallback)",
       true, true, 1},
      // "--web-fallback" given before a passing probe stays on.
      {result(CheckCode::kOk), 22621, true, "[GpuCheck] PASS code=OK", false, true, 0},
  };
  for (const Case& c : cases) {
    SetUp();
    platform::setSystemVersion({10, 0, c.build});
    g_webFallback = c.fallbackBefore;
    size_t errorsBefore = logLines("[GpuCheck]").size();
    EXPECT_TRUE(RunGpuCheckWith("Tovra.exe --open-url=x", [&] { return c.probe; }));
    EXPECT_EQ(g_gpuCheckSummary, c.summary);
    EXPECT_EQ(g_gpuCheckFailed, c.failed) << c.summary;
    EXPECT_EQ(g_webFallback, c.fallback) << c.summary;
    EXPECT_EQ(logLines("[GpuCheck]").size() - errorsBefore, c.errorLinesAtOnce) << c.summary;
  }
}

TEST_F(EnvironmentCheckTest, CrashTimeoutAndSkip) {
  RunGpuCheckWith("Tovra", []() -> CheckResult { throw std::runtime_error("access violation"); });
  EXPECT_EQ(g_gpuCheckSummary, "[GpuCheck] FAIL code=CRASHED (probe crashed, treated as pass)");
  EXPECT_TRUE(g_gpuCheckFailed);
  EXPECT_FALSE(g_webFallback);
  FlushGpuCheckLog();
  auto lines = logLines("[GpuCheck]");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, "ERROR");
  EXPECT_TRUE(g_gpuCheckSummary.empty());
  FlushGpuCheckLog();
  EXPECT_EQ(logLines("[GpuCheck]").size(), 1u);

  // A probe that would pass too late: TIMEOUT and the fallback; the check does not wait for it.
  auto slow = std::make_shared<std::atomic<bool>>(false);
  RunGpuCheckWith(
      "Tovra",
      [slow] {
        while (!slow->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return CheckResult{};
      },
      50);
  EXPECT_EQ(g_gpuCheckSummary, "[GpuCheck] FAIL code=TIMEOUT (auto web-fallback)");
  EXPECT_TRUE(g_webFallback);
  slow->store(true);  // the abandoned probe ends on its own

  for (const char* commandLine :
       {"Tovra --NO-GPU-CHECK", "Tovra --x--type=renderer", "Tovra --Parent-Pid=42"}) {
    g_webFallback = false;
    bool called = false;
    RunGpuCheckWith(commandLine, [&] {
      called = true;
      return result(CheckCode::kNoD3D11);
    });
    EXPECT_FALSE(called) << commandLine;
    EXPECT_EQ(g_gpuCheckSummary, "[GpuCheck] SKIPPED by command line");
    EXPECT_FALSE(g_gpuCheckFailed);
    EXPECT_FALSE(g_webFallback);
  }
  FlushGpuCheckLog();
  auto skipped = logLines("[GpuCheck] SKIPPED by command line");
  ASSERT_EQ(skipped.size(), 1u);
  EXPECT_EQ(skipped[0].severity, "INFO");
}

TEST_F(EnvironmentCheckTest, ProbeOverTheSurfacelessDevicePasses) {
  CheckResult probe = ProbeGpuInterop();
  EXPECT_EQ(probe.code, CheckCode::kOk) << "hr=0x" << std::hex << probe.hr;
  EXPECT_EQ(probe.hr, 0);
  // The probe leaves no context current on the thread.
  RunGpuCheck();
  EXPECT_EQ(g_gpuCheckSummary.rfind("[GpuCheck] PASS code=OK", 0), 0u) << g_gpuCheckSummary;
  EXPECT_FALSE(g_webFallback);
}

TEST_F(EnvironmentCheckTest, WindowedComposition) {
  EXPECT_TRUE(IsWindowedCompositionSupported());
  EXPECT_EQ(logLines("[CompositionCheck] windowed composition supported").size(), 1u);
  platform::setRemoteSession(true);
  EXPECT_FALSE(IsWindowedCompositionSupported());
  auto lines = logLines("[CompositionCheck] unsupported: remote-desktop session");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].severity, "WARNING");
}

}  // namespace
}  // namespace tovra
