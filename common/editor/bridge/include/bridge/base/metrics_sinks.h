#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bridge/include/bridge/base/js_util_registry.h"
#include "foundation/src/perf_recorder.h"
#include "schema_gen/schema.h"

namespace bridge {

// Sends every batch of performance records to the page as MetricsData through "reportMetrics".
class SentrySink : public foundation::PerfSink {
 public:
  explicit SentrySink(std::shared_ptr<JsUtilRegistry> registry);

  void exportEvents(std::span<const foundation::PerfEvent> events) override;
  void flush() override {}
  std::string_view name() const override { return "SentrySink"; }
  bool isEnabled() const override { return enabled_.load(); }
  void setEnabled(bool enabled) override { enabled_.store(enabled); }
  bool acceptsType(uint8_t) const { return true; }
  bool acceptsCategories(uint64_t) const { return true; }

  // The messages of one batch (what exportEvents sends).
  std::vector<std::shared_ptr<Schema::MetricsData>> toMetrics(
      std::span<const foundation::PerfEvent> events) const;

 private:
  std::shared_ptr<JsUtilRegistry> registry_;
  std::atomic<bool> enabled_{true};
};

// Keeps the latest duration (milliseconds) and attributes of three timings: preparing the
// render, building the document tree and decoding a version.
class DebugSink : public foundation::PerfSink {
 public:
  static std::shared_ptr<DebugSink> instance();

  void exportEvents(std::span<const foundation::PerfEvent> events) override;
  void flush() override {}
  std::string_view name() const override { return "DebugSink"; }
  bool isEnabled() const override { return enabled_.load(); }
  void setEnabled(bool enabled) override { enabled_.store(enabled); }

  // The latest duration of a timing in milliseconds, and its attributes; false when none.
  bool latest(uint16_t timingId, float* durationMs, foundation::PerfArgs* attributes) const;

 private:
  std::atomic<bool> enabled_{true};
  mutable std::mutex mutex_;
  std::unordered_map<uint16_t, float> durations_;
  std::unordered_map<uint16_t, foundation::PerfArgs> attributes_;
};

}  // namespace bridge
