#include "frontend/desktop/src/perf/perf_trace.h"

#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "absl/log/log.h"
#include "foundation/src/frame_statistics.h"
#include "foundation/src/perf_counters.h"
#include "foundation/src/perf_recorder.h"
#include "frontend/desktop/src/app/app_config.h"

namespace tovra {
namespace {

constexpr uint64_t kFlushIntervalUs = 200000;
constexpr uint64_t kStatsIntervalUs = 1000000;

int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct CanvasFrames {
  std::array<std::atomic<uint64_t>, 256> ring{};
  std::atomic<uint64_t> count{0};
  std::atomic<uint64_t> first{0};
  std::atomic<uint64_t> last{0};
};

CanvasFrames& canvasFrames() {
  static CanvasFrames frames;
  return frames;
}

int64_t gMeasureStartMs = 0;

bool readProcessCounters(uint64_t& workingSet, uint64_t& cpu100ns) {
  std::ifstream statm("/proc/self/statm");
  uint64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return false;
  workingSet = resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return false;
  auto to100ns = [](const timeval& t) {
    return static_cast<uint64_t>(t.tv_sec) * 10000000ULL + static_cast<uint64_t>(t.tv_usec) * 10ULL;
  };
  cpu100ns = to100ns(usage.ru_utime) + to100ns(usage.ru_stime);
  return true;
}

class PerfJsonlSink : public foundation::PerfSink {
 public:
  void exportEvents(std::span<const foundation::PerfEvent> events) override {
    for (const auto& e : events) {
      std::string attrs = "{\"category\":\"" + jsonEscape(foundation::perfCategoryName(e.category)) +
                          "\",\"type\":\"" + jsonEscape(foundation::perfEventTypeName(e.type)) + "\"";
      for (const auto& [key, value] : e.args)
        attrs += ",\"" + jsonEscape(key) + "\":\"" + jsonEscape(value) + "\"";
      attrs += "}";
      PerfTrace::instance().recordAt(foundation::perfEventNameText(e.nameSet, e.nameCode), attrs, e.value,
                                     static_cast<uint64_t>(e.durationUs),
                                     static_cast<uint64_t>(e.timestampUs));
    }
  }
  void flush() override {}
  std::string_view name() const override { return "perf-jsonl"; }
  bool isEnabled() const override { return enabled_ != 0; }
  void setEnabled(bool enabled) override { enabled_ = enabled ? 1 : 0; }

 private:
  std::atomic<int32_t> enabled_{1};
};

}  // namespace

uint64_t wallClockUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::system_clock::now().time_since_epoch())
                                   .count());
}

PerfTrace& PerfTrace::instance() {
  static PerfTrace* trace = [] {
    auto* t = new PerfTrace();
    std::atexit([] { PerfTrace::instance().close(); });
    return t;
  }();
  return *trace;
}

PerfTrace::~PerfTrace() {
  close();
}

void PerfTrace::start(const std::string& directory, const std::string& role) {
  std::lock_guard lock(mutex_);
  if (file_ || directory.empty()) return;
  if (!paths::createDirectories(directory)) {
    LOG(ERROR) << "[PerfTrace] failed to create trace dir: " << directory;
    return;
  }
  role_ = role;
  pid_ = static_cast<int32_t>(getpid());
  std::string path = directory + "/perf-trace-" + role + "-" + std::to_string(pid_) + ".jsonl";
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    LOG(ERROR) << "[PerfTrace] failed to open trace file: " << path;
    return;
  }
  path_ = path;
  lastFlushUs_ = 0;
  LOG(INFO) << "[PerfTrace] writing " << path;
}

bool PerfTrace::isRecording() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

std::string PerfTrace::filePath() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void PerfTrace::record(std::string_view name, std::optional<std::string_view> attrs) {
  recordAt(name, attrs, 0, 0, wallClockUs());
}

void PerfTrace::recordAt(std::string_view name, std::optional<std::string_view> attrs, double value,
                         uint64_t durationUs, uint64_t timestampUs) {
  std::lock_guard lock(mutex_);
  writeLocked(name, attrs.value_or("{}"), value, durationUs, timestampUs);
}

void PerfTrace::writeLocked(std::string_view name, std::string_view attrs, double value, uint64_t durationUs,
                            uint64_t timestampUs) {
  if (!file_) return;
  std::fprintf(
      file_,
      "{\"ts_us\":%llu,\"pid\":%lld,\"role\":\"%s\",\"name\":\"%.*s\",\"value\":%.3f,\"duration_us\":%llu,"
      "\"attrs\":%.*s}\n",
      static_cast<unsigned long long>(timestampUs), static_cast<long long>(pid_), role_.c_str(),
      static_cast<int>(name.size()), name.data(), value, static_cast<unsigned long long>(durationUs),
      static_cast<int>(attrs.size()), attrs.data());
  uint64_t now = wallClockUs();
  if (now - lastFlushUs_ >= kFlushIntervalUs) {
    std::fflush(file_);
    lastFlushUs_ = now;
  }
}

void PerfTrace::recordSession(const std::string& fileId, const std::string& url, const std::string& version) {
  std::string attrs = "{\"file_id\":\"" + jsonEscape(fileId) + "\",\"url\":\"" + jsonEscape(url) +
                      "\",\"version\":\"" + jsonEscape(version) + "\"}";
  record("session", attrs);
}

void PerfTrace::sampleProcessStats() {
  uint64_t now = wallClockUs();
  std::unique_lock lock(mutex_);
  if (now - lastStatsUs_ < kStatsIntervalUs) return;
  lock.unlock();
  uint64_t workingSet = 0, cpu = 0;
  if (!readProcessCounters(workingSet, cpu)) return;
  sampleProcessStatsAt(now, workingSet, cpu);
}

void PerfTrace::sampleProcessStatsAt(uint64_t nowUs, uint64_t workingSetBytes, uint64_t cpuTime100ns) {
  std::lock_guard lock(mutex_);
  if (nowUs - lastStatsUs_ < kStatsIntervalUs) return;
  if (lastStatsUs_ == 0) {
    lastCpu_ = cpuTime100ns;
    lastStatsUs_ = nowUs;
    return;
  }
  double cpuPct = 0;
  if (lastStatsUs_ < nowUs)
    cpuPct = static_cast<double>(cpuTime100ns - lastCpu_) * 100.0 /
             static_cast<double>(nowUs - lastStatsUs_) / 10.0;
  lastCpu_ = cpuTime100ns;
  lastStatsUs_ = nowUs;
  char attrs[128];
  std::snprintf(attrs, sizeof attrs, "{\"rss_mb\":%.1f,\"cpu_pct\":%.1f}", workingSetBytes / 1048576.0,
                cpuPct);
  writeLocked("proc_stats", attrs, 0, 0, nowUs);
}

void PerfTrace::flush() {
  std::lock_guard lock(mutex_);
  if (file_) std::fflush(file_);
}

void PerfTrace::close() {
  std::lock_guard lock(mutex_);
  if (file_) {
    std::fflush(file_);
    std::fclose(file_);
    file_ = nullptr;
  }
  role_.clear();
}

std::string jsonEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::string_view traceEventName(uint16_t id) {
  return foundation::perfEventNameText(static_cast<uint8_t>(foundation::PerfNameSet::kSpan), id);
}
std::string_view metricName(uint16_t id) {
  return foundation::perfEventNameText(static_cast<uint8_t>(foundation::PerfNameSet::kMetric), id);
}
std::string_view namedEventName(uint16_t id) {
  return foundation::perfEventNameText(static_cast<uint8_t>(foundation::PerfNameSet::kEvent), id);
}

void perfMeasureStart() {
  if (!PerfTrace::instance().isRecording()) return;
  gMeasureStartMs = steadyMs();
  canvasFrames().first = 0;
  foundation::FrameStatistics::instance()->setJankTracking(true, gMeasureStartMs);
  PerfTrace::instance().record("measure_start");
}

void perfMeasureEnd() {
  auto& trace = PerfTrace::instance();
  if (!trace.isRecording()) return;
  int64_t now = steadyMs();
  auto stats = foundation::FrameStatistics::instance();
  foundation::FrameStatsSnapshot snap = stats->snapshot();
  foundation::JankStats jank = stats->jankStatsSince(gMeasureStartMs);
  int samples = snap.sampleCount >= 60 ? snap.sampleCount : 0;
  char attrs[512];
  std::snprintf(
      attrs, sizeof attrs,
      "{\"window_ms\":%lld,\"samples\":%d,\"fps\":%.1f,\"frame_avg_ms\":%.2f,\"frame_p95_ms\":%.2f,"
      "\"consecutive_janks\":%d,\"max_consecutive_jank_ms\":%.1f,\"jank_events\":%d,\"jank_total_ms\":%.1f,"
      "\"max_gap_ms\":%.1f}",
      static_cast<long long>(now - gMeasureStartMs), samples, samples ? snap.fps : 0.0,
      samples ? snap.avgFrameMs : 0.0, samples ? snap.p95FrameMs : 0.0, samples ? snap.maxJankStreak : 0,
      samples ? snap.maxJankStreakMs : 0.0, jank.gapCount, jank.totalGapMs, jank.maxGapMs);
  trace.record("measure_end", attrs);
  stats->setJankTracking(false, now);
  gMeasureStartMs = 0;
  trace.flush();
}

void perfNoteCanvasFrameAt(uint64_t wallUs) {
  if (!PerfTrace::instance().isRecording()) return;
  auto& f = canvasFrames();
  uint64_t expected = 0;
  f.first.compare_exchange_strong(expected, wallUs);
  f.last = wallUs;
  uint64_t slot = f.count.fetch_add(1) & 255;
  f.ring[slot] = wallUs;
}

void perfNoteCanvasFrame() {
  perfNoteCanvasFrameAt(wallClockUs());
}

std::string perfMemorySnapshot() {
  auto& f = canvasFrames();
  uint64_t resident = foundation::PerfCounters::instance().memoryInfo().workingSetBytes;
  char buf[384];
  std::snprintf(
      buf, sizeof buf,
      "{\"tsMs\":%.3f,\"residentBytes\":%lld,\"gpuBytes\":%s,\"canvasCount\":%llu,\"firstCanvasMs\":%.3f,"
      "\"lastCanvasMs\":%.3f}",
      wallClockUs() / 1000.0, static_cast<long long>(resident), "null",
      static_cast<unsigned long long>(f.count.load()), f.first.load() / 1000.0, f.last.load() / 1000.0);
  std::string out = buf;
  out.pop_back();
  out += ",\"canvasTimesUs\":[";
  bool firstItem = true;
  for (auto& slot : f.ring) {
    uint64_t t = slot.load();
    if (!t) continue;
    if (!firstItem) out += ",";
    out += std::to_string(t);
    firstItem = false;
  }
  return out + "]}";
}

void installPerfRecorderSink() {
  static std::once_flag once;
  if (!PerfTrace::instance().isRecording()) return;
  std::call_once(once,
                 [] { foundation::PerfRecorder::instance().addSink(std::make_shared<PerfJsonlSink>()); });
}

}  // namespace tovra
