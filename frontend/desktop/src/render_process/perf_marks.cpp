#include "frontend/desktop/src/render_process/perf_marks.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>

#include "frontend/desktop/src/perf/perf_trace.h"

namespace tovra::perf_marks {

namespace {

struct CanvasFrames {
  std::mutex mutex;
  uint64_t first = 0;
  uint64_t last = 0;
  uint64_t count = 0;
  uint64_t ring[256] = {};
  uint64_t windowStart = 0;
  uint64_t windowStartCount = 0;
};

CanvasFrames& frames() {
  static auto* f = new CanvasFrames();
  return *f;
}

std::atomic<int> gMouseInputs{0};

uint64_t nowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

}  // namespace

void countMouseInput() {
  gMouseInputs.fetch_add(1, std::memory_order_relaxed);
}

void flushMouseInputCount() {
  const int count = gMouseInputs.exchange(0);
  if (count <= 0) return;
  char attrs[64];
  std::snprintf(attrs, sizeof attrs, "{\"kind\":\"mouse\",\"count\":%d}", count);
  PerfTrace::instance().record("input_recv", attrs);
}

void noteCanvasFrame() {
  if (!PerfTrace::instance().isRecording()) return;
  CanvasFrames& f = frames();
  std::lock_guard lock(f.mutex);
  const uint64_t now = nowUs();
  if (!f.first) f.first = now;
  f.last = now;
  f.ring[f.count++ % 256] = now;
}

std::string memorySample() {
  long long resident = 0;
  {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, residentPages = 0;
    if (statm >> pages >> residentPages) resident = residentPages * sysconf(_SC_PAGESIZE);
  }
  CanvasFrames& f = frames();
  std::lock_guard lock(f.mutex);
  char head[256];
  std::snprintf(
      head, sizeof head,
      "{\"tsMs\":%.3f,\"residentBytes\":%lld,\"gpuBytes\":null,\"canvasCount\":%llu,\"firstCanvasMs\":%.3f,"
      "\"lastCanvasMs\":%.3f,\"canvasTimesUs\":[",
      nowUs() / 1000.0, resident, static_cast<unsigned long long>(f.count), f.first / 1000.0,
      f.last / 1000.0);
  std::string out = head;
  bool first = true;
  for (uint64_t t : f.ring) {
    if (!t) continue;
    if (!first) out += ",";
    out += std::to_string(t);
    first = false;
  }
  return out + "]}";
}

void measureStart() {
  if (!PerfTrace::instance().isRecording()) return;
  {
    CanvasFrames& f = frames();
    std::lock_guard lock(f.mutex);
    f.windowStart = nowUs();
    f.windowStartCount = f.count;
    f.first = 0;
  }
  PerfTrace::instance().record("measure_start", "{}");
}

void measureEnd() {
  if (!PerfTrace::instance().isRecording()) return;
  char attrs[128];
  {
    CanvasFrames& f = frames();
    std::lock_guard lock(f.mutex);
    const double windowMs = (nowUs() - f.windowStart) / 1000.0;
    const uint64_t samples = f.count - f.windowStartCount;
    std::snprintf(attrs, sizeof attrs, "{\"window_ms\":%.3f,\"samples\":%llu,\"fps\":%.3f}", windowMs,
                  static_cast<unsigned long long>(samples), windowMs > 0 ? samples * 1000.0 / windowMs : 0.0);
  }
  PerfTrace::instance().record("measure_end", attrs);
}

}  // namespace tovra::perf_marks
