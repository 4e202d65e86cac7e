#pragma once
// Performance trace of one process: JSON lines in a file of the trace directory, written only in
// the performance mode. Any thread may record.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tovra {

class PerfTrace {
 public:
  static PerfTrace& instance();

  // Opens "<dir>/perf-trace-<role>-<pid>.jsonl" unless a trace is already open.
  void start(const std::string& directory, const std::string& role);
  bool isRecording() const;
  std::string filePath() const;

  void record(std::string_view name, std::optional<std::string_view> attrs = std::nullopt);
  void recordAt(std::string_view name, std::optional<std::string_view> attrs, double value,
                uint64_t durationUs, uint64_t timestampUs);
  void recordSession(const std::string& fileId, const std::string& url, const std::string& version);
  void sampleProcessStats();
  // As above with the clock and the process's counters given (CPU time in 100 ns units).
  void sampleProcessStatsAt(uint64_t nowUs, uint64_t workingSetBytes, uint64_t cpuTime100ns);
  void flush();
  void close();

  PerfTrace() = default;
  ~PerfTrace();
  PerfTrace(const PerfTrace&) = delete;
  PerfTrace& operator=(const PerfTrace&) = delete;

 private:
  void writeLocked(std::string_view name, std::string_view attrs, double value, uint64_t durationUs,
                   uint64_t timestampUs);

  mutable std::mutex mutex_;
  FILE* file_ = nullptr;
  std::string path_;
  std::string role_;
  int32_t pid_ = 0;
  uint64_t lastFlushUs_ = 0;
  uint64_t lastStatsUs_ = 0;
  uint64_t lastCpu_ = 0;
};

uint64_t wallClockUs();

// JSON string body of `text`: quote, backslash and control bytes escaped.
std::string jsonEscape(std::string_view text);

std::string_view traceEventName(uint16_t id);
std::string_view metricName(uint16_t id);
std::string_view namedEventName(uint16_t id);

void perfMeasureStart();
void perfMeasureEnd();
void perfNoteCanvasFrame();
void perfNoteCanvasFrameAt(uint64_t wallUs);
std::string perfMemorySnapshot();
void installPerfRecorderSink();

}  // namespace tovra
