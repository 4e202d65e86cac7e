#include "foundation/src/frame_statistics.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

class FakeDeviceInfoSource : public DeviceInfoSource {
 public:
  explicit FakeDeviceInfoSource(DeviceInfo info) : info_(std::move(info)) {}
  DeviceInfo deviceInfo() const override {
    ++calls;
    return info_;
  }
  mutable int calls = 0;

 private:
  DeviceInfo info_;
};

std::shared_ptr<FakeDeviceInfoSource> strongMachine() {
  DeviceInfo info;
  info.cpuCores = 8;
  info.memoryGiB = 16;
  info.vendor = "NVIDIA";
  info.renderer = "NVIDIA GeForce RTX 3060";
  return std::make_shared<FakeDeviceInfoSource>(info);
}

// Frames `spacing` ms apart, each `duration` long, continuing from `time`.
void addFrames(FrameStatistics& stats, int count, int64_t spacing, float duration, int64_t& time) {
  for (int i = 0; i < count; ++i) {
    time += spacing;
    stats.addFrame({duration, time});
  }
}

TEST(FrameStatisticsTest, TierFromDeviceOnce) {
  auto source = strongMachine();
  FrameStatistics stats(source);
  EXPECT_EQ(stats.snapshot().initialTier, 1);
  stats.ensureTier();
  stats.ensureTier();
  EXPECT_EQ(source->calls, 1);
  EXPECT_EQ(stats.deviceScores().tier, 3);
  const FrameStatsSnapshot snap = stats.snapshot();
  EXPECT_EQ(snap.initialTier, 3);
  EXPECT_EQ(snap.currentTier, 3);
  const RenderBudget budget = stats.getRenderBudget();
  EXPECT_EQ(budget.workLimit, 500);
  EXPECT_EQ(budget.timeLimitMs, 16);
  EXPECT_TRUE(budget.timeLimited);
  EXPECT_FALSE(budget.workLimited);
}

TEST(FrameStatisticsTest, TooFewSamplesReportZeros) {
  FrameStatistics stats(strongMachine());
  stats.ensureTier();
  int64_t time = 1000;
  addFrames(stats, 59, 100, 100, time);  // slow frames, but fewer than 60
  const FrameStatsSnapshot snap = stats.snapshot();
  EXPECT_EQ(snap.fps, 0);
  EXPECT_EQ(snap.sampleCount, 0);
  EXPECT_EQ(snap.maxSamples, 0);
  EXPECT_EQ(snap.currentTier, 3);
}

TEST(FrameStatisticsTest, SteadySixtyTwoAndAHalfFps) {
  FrameStatistics stats(strongMachine());
  int64_t time = 0;
  addFrames(stats, 120, 16, 16, time);
  const FrameStatsSnapshot snap = stats.snapshot();
  EXPECT_FLOAT_EQ(snap.fps, 62.5f);
  EXPECT_FLOAT_EQ(snap.avgFrameMs, 16);
  EXPECT_FLOAT_EQ(snap.p95FrameMs, 16);
  EXPECT_EQ(snap.maxJankStreak, 0);
  EXPECT_EQ(snap.sampleCount, 120);
  EXPECT_EQ(snap.maxSamples, 120);
  EXPECT_EQ(snap.currentTier, 3);
}

TEST(FrameStatisticsTest, JankStreaks) {
  {
    FrameStatistics stats(strongMachine());
    int64_t time = 0;
    addFrames(stats, 60, 16, 16, time);
    addFrames(stats, 1, 40, 40, time);
    addFrames(stats, 59, 16, 16, time);
    const FrameStatsSnapshot snap = stats.snapshot();
    EXPECT_EQ(snap.maxJankStreak, 1);
    EXPECT_NEAR(snap.maxJankStreakMs, 6.666668f, 1e-5);
  }
  {
    // Five 45 ms intervals force tier 0 whatever the frame rate.
    FrameStatistics stats(strongMachine());
    stats.ensureTier();
    int64_t time = 0;
    addFrames(stats, 100, 16, 16, time);
    addFrames(stats, 5, 45, 45, time);
    addFrames(stats, 15, 16, 16, time);
    EXPECT_EQ(stats.snapshot().maxJankStreak, 5);
    EXPECT_EQ(stats.snapshot().currentTier, 0);
    EXPECT_EQ(stats.snapshot().initialTier, 3);
  }
  {
    // Three 40 ms intervals (20 ms over the threshold together) limit the tier to 1.
    FrameStatistics stats(strongMachine());
    int64_t time = 0;
    addFrames(stats, 100, 16, 16, time);
    addFrames(stats, 3, 40, 40, time);
    addFrames(stats, 17, 16, 16, time);
    EXPECT_EQ(stats.snapshot().maxJankStreak, 3);
    EXPECT_EQ(stats.snapshot().currentTier, 1);
  }
}

TEST(FrameStatisticsTest, DurationsWhenTimestampsAreMissing) {
  FrameStatistics stats(strongMachine());
  for (int i = 0; i < 60; ++i) stats.addFrame({20, 0});
  const FrameStatsSnapshot snap = stats.snapshot();
  EXPECT_FLOAT_EQ(snap.fps, 50);
  EXPECT_FLOAT_EQ(snap.avgFrameMs, 20);
  EXPECT_EQ(snap.currentTier, 2);  // 50 fps; a p95 under 25 ms does not pull tier 2 down
}

TEST(FrameStatisticsTest, JankGaps) {
  FrameStatistics stats(strongMachine());
  stats.addFrame({16, 1000});  // tracking off: nothing recorded
  stats.addFrame({16, 2000});
  EXPECT_EQ(stats.jankStatsSince(0).gapCount, 0);
  stats.setJankTracking(true, 3000);
  stats.addFrame({16, 3075});  // exactly 75: not a gap
  stats.addFrame({16, 3151});  // 76: a gap
  JankStats jank = stats.jankStatsSince(0);
  EXPECT_EQ(jank.gapCount, 1);
  EXPECT_FLOAT_EQ(jank.maxGapMs, 76);
  stats.setJankTracking(false, 0);
  stats.addFrame({16, 5000});
  EXPECT_EQ(stats.jankStatsSince(0).gapCount, 1);
  stats.setJankTracking(true, 6000);
  stats.addFrame({16, 6100});  // measured from the start of the measurement
  jank = stats.jankStatsSince(6000);
  EXPECT_EQ(jank.gapCount, 1);
  EXPECT_FLOAT_EQ(jank.totalGapMs, 100);
}

TEST(FrameStatisticsTest, GapQueueIsBoundedButTheMaximumSurvives) {
  FrameStatistics stats(strongMachine());
  stats.setJankTracking(true, 1000);
  int64_t time = 1000;
  time += 500;
  stats.addFrame({16, time});  // the largest gap, first in the queue
  for (int i = 0; i < 512; ++i) {
    time += 100;
    stats.addFrame({16, time});
  }
  JankStats jank = stats.jankStatsSince(0);
  EXPECT_EQ(jank.gapCount, 512);
  EXPECT_FLOAT_EQ(jank.totalGapMs, 512 * 100);
  EXPECT_FLOAT_EQ(jank.maxGapMs, 500);
  EXPECT_FLOAT_EQ(stats.jankStatsSince(1600).maxGapMs, 100);
  stats.resetJank();
  jank = stats.jankStatsSince(0);
  EXPECT_EQ(jank.gapCount, 0);
  EXPECT_EQ(jank.maxGapMs, 0);
}

TEST(FrameStatisticsTest, ProcessWideInstanceUsesTheInstalledSource) {
  EXPECT_EQ(FrameStatistics::instance(), FrameStatistics::instance());
  setDeviceInfoSource(strongMachine());
  FrameStatistics stats;
  stats.ensureTier();
  EXPECT_EQ(stats.deviceScores().tier, 3);
  setDeviceInfoSource(std::make_shared<LinuxDeviceInfoSource>());
}

}  // namespace
}  // namespace foundation
