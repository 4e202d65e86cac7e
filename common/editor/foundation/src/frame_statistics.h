#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "foundation/src/device_info_source.h"
#include "foundation/src/device_scores.h"

namespace foundation {

struct FrameSample {
  float durationMs = 0;
  int64_t timestampMs = 0;  // monotonic clock when the frame ended; <= 0 when unavailable
};

struct JankGap {
  int64_t timestampMs = 0;  // the frame that ended the gap
  float gapMs = 0;
};

struct RenderBudget {
  int64_t workLimit = 500;
  int64_t timeLimitMs = 16;
  bool timeLimited = true;
  bool workLimited = false;
};

struct FrameStatsSnapshot {
  float fps = 0;
  float avgFrameMs = 0;
  float p95FrameMs = 0;
  int32_t maxJankStreak = 0;
  float maxJankStreakMs = 0;
  int32_t maxSamples = 0;
  int32_t sampleCount = 0;
  int32_t initialTier = 0;
  int32_t currentTier = 0;
};

struct JankStats {
  float totalGapMs = 0;
  float maxGapMs = 0;
  int32_t gapCount = 0;
};

// Recent frame timings of the renderer process, jank gaps during a measurement and the quality
// tier (first from the device scores, then every 60 frames from the timings). Frames arrive on
// the frame thread while other threads read; every operation holds the object's mutex.
class FrameStatistics {
 public:
  static std::shared_ptr<FrameStatistics> instance();

  // A null source means the process-wide device-information source, asked at ensureTier.
  explicit FrameStatistics(std::shared_ptr<const DeviceInfoSource> source = nullptr);

  void ensureTier();
  RenderBudget getRenderBudget() const;
  void addFrame(const FrameSample& sample);
  JankStats jankStatsSince(int64_t sinceMs) const;
  void resetJank();
  void setJankTracking(bool on, int64_t nowMs);
  FrameStatsSnapshot snapshot() const;
  DeviceScores deviceScores() const;

 private:
  struct TimingStats {
    float fps = 0;
    float avgFrameMs = 0;
    float p95FrameMs = 0;
    int32_t maxJankStreak = 0;
    float maxJankStreakMs = 0;
  };
  TimingStats analyse() const;  // needs at least 60 samples
  void evaluateTier();

  mutable std::mutex mutex_;
  std::shared_ptr<const DeviceInfoSource> source_;
  bool tierComputed_ = false;
  int32_t evaluationPeriod_ = 60;
  int32_t maxSamples_ = 120;
  int32_t framesSinceEvaluation_ = 0;
  float durationSum_ = 0;
  std::deque<FrameSample> samples_;
  int64_t lastTimestampMs_ = 0;
  std::deque<JankGap> gaps_;
  bool trackingJank_ = false;
  float maxGapMs_ = 0;
  int64_t maxGapTimestampMs_ = 0;
  int32_t initialTier_ = 1;
  int32_t currentTier_ = 1;
  DeviceScores deviceScores_;
  RenderBudget renderBudget_;
};

}  // namespace foundation
