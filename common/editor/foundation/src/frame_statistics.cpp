#include "foundation/src/frame_statistics.h"

#include <algorithm>
#include <vector>

namespace foundation {
namespace {

constexpr int32_t kMinSamples = 60;
constexpr int64_t kJankGapMs = 75;
constexpr size_t kMaxGaps = 512;
constexpr float kJankThresholdMs = 33.333332f;
constexpr float kPercentile = 0.95f;

}  // namespace

std::shared_ptr<FrameStatistics> FrameStatistics::instance() {
  static std::shared_ptr<FrameStatistics> statistics = std::make_shared<FrameStatistics>();
  return statistics;
}

FrameStatistics::FrameStatistics(std::shared_ptr<const DeviceInfoSource> source)
    : source_(std::move(source)) {}

void FrameStatistics::ensureTier() {
  std::lock_guard lock(mutex_);
  if (tierComputed_) return;
  const std::shared_ptr<const DeviceInfoSource> source = source_ ? source_ : deviceInfoSource();
  deviceScores_ = computeDeviceScores(source->deviceInfo());
  initialTier_ = currentTier_ = deviceScores_.tier;
  renderBudget_ = RenderBudget{};
  tierComputed_ = true;
}

RenderBudget FrameStatistics::getRenderBudget() const {
  std::lock_guard lock(mutex_);
  return renderBudget_;
}

DeviceScores FrameStatistics::deviceScores() const {
  std::lock_guard lock(mutex_);
  return deviceScores_;
}

void FrameStatistics::addFrame(const FrameSample& sample) {
  std::lock_guard lock(mutex_);
  samples_.push_back(sample);
  durationSum_ += sample.durationMs;
  while (samples_.size() > static_cast<size_t>(maxSamples_)) {
    durationSum_ -= samples_.front().durationMs;
    samples_.pop_front();
  }
  if (trackingJank_) {
    if (lastTimestampMs_ > 0 && lastTimestampMs_ < sample.timestampMs &&
        sample.timestampMs - lastTimestampMs_ > kJankGapMs) {
      const float gap = static_cast<float>(sample.timestampMs - lastTimestampMs_);
      gaps_.push_back({sample.timestampMs, gap});
      if (gaps_.size() > kMaxGaps) gaps_.pop_front();
      if (gap > maxGapMs_) {
        maxGapMs_ = gap;
        maxGapTimestampMs_ = sample.timestampMs;
      }
    }
    lastTimestampMs_ = sample.timestampMs;
  }
  if (++framesSinceEvaluation_ >= evaluationPeriod_) {
    framesSinceEvaluation_ = 0;
    evaluateTier();
  }
}

FrameStatistics::TimingStats FrameStatistics::analyse() const {
  TimingStats stats;
  const size_t n = samples_.size();
  const FrameSample& first = samples_.front();
  const FrameSample& last = samples_.back();
  if (first.timestampMs > 0 && last.timestampMs > 0 && first.timestampMs < last.timestampMs) {
    stats.fps =
        static_cast<float>(n - 1) * 1000.0f / static_cast<float>(last.timestampMs - first.timestampMs);
    stats.avgFrameMs = 1000.0f / stats.fps;
  } else if (durationSum_ > 0) {
    stats.avgFrameMs = durationSum_ / static_cast<float>(n);
    stats.fps = 1000.0f / stats.avgFrameMs;
  }

  std::vector<float> values;
  values.reserve(n);
  if (first.timestampMs >= 1 && last.timestampMs > 0) {
    for (size_t i = 1; i < n; ++i) {
      values.push_back(static_cast<float>(samples_[i].timestampMs - samples_[i - 1].timestampMs));
    }
  } else {
    for (const FrameSample& s : samples_) values.push_back(s.durationMs);
  }

  int32_t streak = 0;
  float streakSum = 0;
  for (float v : values) {
    if (v > kJankThresholdMs) {
      streakSum += v - kJankThresholdMs;
      if (streak >= stats.maxJankStreak) {
        stats.maxJankStreak = streak + 1;
        stats.maxJankStreakMs = streakSum;
      }
      ++streak;
    } else {
      streak = 0;
      streakSum = 0;
    }
  }

  if (!values.empty()) {
    const size_t m = values.size();
    size_t k = static_cast<size_t>(static_cast<float>(m) * kPercentile);
    k = std::min(k, m - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
    stats.p95FrameMs = values[k];
  }
  return stats;
}

void FrameStatistics::evaluateTier() {
  if (samples_.size() < static_cast<size_t>(kMinSamples)) return;
  const TimingStats stats = analyse();
  const int32_t fpsTier = stats.fps >= 55 ? 3 : stats.fps >= 45 ? 2 : stats.fps >= 30 ? 1 : 0;
  const int32_t smoothness = stats.p95FrameMs < 20   ? -3
                             : stats.p95FrameMs < 25 ? -2
                             : stats.p95FrameMs < 35 ? -1
                                                     : 0;
  const int32_t t = fpsTier + smoothness >= 2 ? fpsTier - 1 : fpsTier;
  int32_t result = t;
  if (stats.maxJankStreak >= 5 && stats.maxJankStreakMs >= 50) {
    result = 0;
  } else if (stats.maxJankStreak >= 3 && stats.maxJankStreakMs >= 20) {
    result = std::min(t, 1);
  }
  currentTier_ = result;
}

JankStats FrameStatistics::jankStatsSince(int64_t sinceMs) const {
  std::lock_guard lock(mutex_);
  JankStats stats;
  for (const JankGap& gap : gaps_) {
    if (gap.timestampMs < sinceMs) continue;
    stats.totalGapMs += gap.gapMs;
    stats.maxGapMs = std::max(stats.maxGapMs, gap.gapMs);
    ++stats.gapCount;
  }
  // The largest gap may already have left the queue.
  if (maxGapTimestampMs_ >= sinceMs) stats.maxGapMs = std::max(stats.maxGapMs, maxGapMs_);
  return stats;
}

void FrameStatistics::resetJank() {
  std::lock_guard lock(mutex_);
  gaps_.clear();
  maxGapMs_ = 0;
  maxGapTimestampMs_ = 0;
  lastTimestampMs_ = 0;
  trackingJank_ = false;
}

void FrameStatistics::setJankTracking(bool on, int64_t nowMs) {
  std::lock_guard lock(mutex_);
  trackingJank_ = on;
  if (!on) {
    lastTimestampMs_ = 0;
  } else if (nowMs > 0) {
    lastTimestampMs_ = nowMs;
  }
}

FrameStatsSnapshot FrameStatistics::snapshot() const {
  std::lock_guard lock(mutex_);
  FrameStatsSnapshot snap;
  if (samples_.size() < static_cast<size_t>(kMinSamples)) {
    snap.initialTier = initialTier_;
    snap.currentTier = initialTier_;
    return snap;
  }
  const TimingStats stats = analyse();
  snap.fps = stats.fps;
  snap.avgFrameMs = stats.avgFrameMs;
  snap.p95FrameMs = stats.p95FrameMs;
  snap.maxJankStreak = stats.maxJankStreak;
  snap.maxJankStreakMs = stats.maxJankStreakMs;
  snap.maxSamples = maxSamples_;
  snap.sampleCount = static_cast<int32_t>(samples_.size());
  snap.initialTier = initialTier_;
  snap.currentTier = currentTier_;
  return snap;
}

}  // namespace foundation
