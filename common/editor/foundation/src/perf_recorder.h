#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <vector>

#include "foundation/src/perf_event.h"

namespace foundation {

// A receiver of flushed event batches. Sinks run on the flushing thread (the engine's frame
// thread) with no recorder lock held, so they may record events themselves.
class PerfSink {
 public:
  virtual ~PerfSink() = default;
  // The batch stays valid only for the duration of the call.
  virtual void exportEvents(std::span<const PerfEvent> events) = 0;
  virtual void flush() = 0;
  virtual std::string_view name() const = 0;
  virtual bool isEnabled() const = 0;
  virtual void setEnabled(bool enabled) = 0;
};

struct PerfConfig {
  double sampleRate = 0.01;        // probability of keeping an event of a sampled category
  uint64_t bufferCapacity = 4096;  // events held between two flushes
  bool enabled = true;
  uint64_t categoryMask = kPerfAllCategories;
};

// Decides which events are kept. Owned by the recorder, created by init.
struct PerfSampler {
  double sampleRate = 0;
  bool enabled = true;
  uint64_t categoryMask = 0;
  uint64_t alwaysMask = 0;  // categories kept without sampling
  std::mutex mutex;         // guards the generator only
  std::mt19937 generator;
  std::uniform_real_distribution<double> uniform{0.0, 1.0};
};

// Double buffer: producers append to the active list; a drain hands the active list out as the
// batch and continues into the spare one. When full, the oldest event is overwritten (ring
// order from `head`). Owned by the recorder, created by init.
struct PerfEventBuffer {
  explicit PerfEventBuffer(uint64_t capacity);
  std::vector<PerfEvent> takeBatch();
  void returnBatch(std::vector<PerfEvent>&& batch);
  void append(PerfEvent&& event);

  uint64_t capacity;
  std::vector<PerfEvent> active;
  std::vector<PerfEvent> spare;
  size_t head = 0;  // index of the oldest event once the active list has wrapped
  uint64_t dropped = 0;
  std::mutex mutex;
};

// Registered sinks in registration order; the mutex guards only copying the list.
struct PerfSinkRegistry {
  std::mutex mutex;
  std::vector<std::shared_ptr<PerfSink>> sinks;
};

// Collects performance events from any thread into a bounded buffer and hands them to the
// registered sinks once a frame (flush). Writes nothing itself.
class PerfRecorder {
 public:
  // The process-wide recorder, shut down (remaining events exported) at exit.
  static PerfRecorder& instance();

  PerfRecorder();
  ~PerfRecorder();
  PerfRecorder(const PerfRecorder&) = delete;
  PerfRecorder& operator=(const PerfRecorder&) = delete;

  // Takes effect once; later calls are ignored. Runs at engine start, before producers record.
  void init(const PerfConfig& config);
  // Null and already registered sinks are ignored; there is no removal.
  void addSink(std::shared_ptr<PerfSink> sink);

  void record(uint64_t category, PerfEventName name, PerfArgs args = {});
  void recordGauge(uint64_t category, PerfMetricName name, double value, PerfArgs args = {});
  void recordSpan(uint64_t category, PerfSpanName name, int64_t startUs, int64_t durationUs,
                  PerfArgs args = {});

  // Hands everything buffered to the enabled sinks, then flushes them (also when nothing was
  // buffered).
  void flush();

  // Whether a scope for the category would open: recording on and the category in the mask.
  bool canOpenScope(uint64_t category) const;
  // Events discarded because the buffer was full.
  uint64_t droppedCount() const;
  PerfConfig config() const;

 private:
  bool accepts(uint64_t category);
  void append(PerfEvent&& event);
  std::vector<std::shared_ptr<PerfSink>> sinkSnapshot() const;
  void exportAndFlushSinks();
  void shutdown();

  mutable std::mutex mutex_;  // init and shutdown
  bool initialised_ = false;
  // Read on the recording path without mutex_: set once by init, before producers record.
  std::atomic<bool> recording_{false};
  std::atomic<PerfSampler*> samplerView_{nullptr};
  PerfConfig config_;
  std::unique_ptr<PerfSampler> sampler_;
  std::unique_ptr<PerfEventBuffer> buffer_;
  mutable PerfSinkRegistry sinks_;
};

// A span measured from construction to close(): wall-clock start, monotonic duration.
class PerfScope {
 public:
  PerfScope(uint64_t category, PerfSpanName name);
  PerfScope(PerfRecorder& recorder, uint64_t category, PerfSpanName name);
  ~PerfScope();
  PerfScope(const PerfScope&) = delete;
  PerfScope& operator=(const PerfScope&) = delete;

  bool active() const { return span_.has_value(); }
  // A later value for the same key replaces the earlier one; no effect on an inactive scope.
  void addArg(std::string_view key, std::string_view value);
  void addArgs(const PerfArgs& args);
  // Records the span once (subject to sampling); later calls do nothing.
  void close();

 private:
  struct OpenSpan {
    uint64_t category;
    uint32_t nameCode;  // PerfSpanName
    int64_t startSteadyUs;
    int64_t startWallUs;
    PerfArgs args;
    bool closed = false;
  };
  PerfRecorder& recorder_;
  std::optional<OpenSpan> span_;
};

}  // namespace foundation
