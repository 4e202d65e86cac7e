#include "frontend/desktop/src/app_services/perf_trace.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "absl/log/log.h"

namespace tovra {

PerfTrace& PerfTrace::instance() {
  static auto* trace = new PerfTrace();
  return *trace;
}

uint64_t PerfTrace::nowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void PerfTrace::start(const std::string& dir, const std::string& role) {
  std::lock_guard lock(mutex_);
  if (file_ || dir.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    LOG(WARNING) << "[PerfTrace] failed to create trace dir: " << dir;
    return;
  }
  role_ = role;
  pid_ = static_cast<long long>(getpid());
  path_ = (std::filesystem::path(dir) / (role + "-" + std::to_string(pid_) + ".jsonl")).string();
  file_ = std::fopen(path_.c_str(), "w");
  if (!file_) {
    LOG(WARNING) << "[PerfTrace] failed to open trace file: " << path_;
    return;
  }
  LOG(INFO) << "[PerfTrace] writing " << path_;
}

bool PerfTrace::isOpen() const {
  std::lock_guard lock(mutex_);
  return file_ != nullptr;
}

void PerfTrace::close() {
  std::lock_guard lock(mutex_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::string PerfTrace::path() const {
  std::lock_guard lock(mutex_);
  return path_;
}

void PerfTrace::writeLine(const std::string& name, const char* attrs, double value, uint64_t durationUs,
                          uint64_t tsUs) {
  std::lock_guard lock(mutex_);
  if (!file_) return;
  std::fprintf(
      file_,
      "{\"ts_us\":%llu,\"pid\":%lld,\"role\":\"%s\",\"name\":\"%s\",\"value\":%.3f,\"duration_us\":%llu,"
      "\"attrs\":%s}\n",
      static_cast<unsigned long long>(tsUs), pid_, role_.c_str(), name.c_str(), value,
      static_cast<unsigned long long>(durationUs), attrs ? attrs : "{}");
  const uint64_t now = nowUs();
  if (now - lastFlushUs_ > 200000) {
    std::fflush(file_);
    lastFlushUs_ = now;
  }
}

void PerfTrace::event(const std::string& name, const char* attrs) {
  writeLine(name, attrs, 0, 0, nowUs());
}

void PerfTrace::eventAt(const std::string& name, const char* attrs, double value, uint64_t durationUs,
                        uint64_t tsUs) {
  writeLine(name, attrs, value, durationUs, tsUs);
}

void PerfTrace::flushMouseInputCount() {
  const int count = mouseInputs_.exchange(0);
  if (count <= 0) return;
  char attrs[64];
  std::snprintf(attrs, sizeof attrs, "{\"kind\":\"mouse\",\"count\":%d}", count);
  event("input_recv", attrs);
}

void PerfTrace::noteCanvasFrame() {
  std::lock_guard lock(mutex_);
  if (!file_) return;
  const uint64_t now = nowUs();
  if (!firstCanvasUs_) firstCanvasUs_ = now;
  lastCanvasUs_ = now;
  canvasTimes_[canvasCount_++ % 256] = now;
}

std::string PerfTrace::memorySample() {
  long long resident = 0;
  {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, residentPages = 0;
    if (statm >> pages >> residentPages) resident = residentPages * sysconf(_SC_PAGESIZE);
  }
  std::lock_guard lock(mutex_);
  char head[256];
  std::snprintf(
      head, sizeof head,
      "{\"tsMs\":%.3f,\"residentBytes\":%lld,\"gpuBytes\":null,\"canvasCount\":%llu,\"firstCanvasMs\":%.3f,"
      "\"lastCanvasMs\":%.3f,\"canvasTimesUs\":[",
      nowUs() / 1000.0, resident, static_cast<unsigned long long>(canvasCount_), firstCanvasUs_ / 1000.0,
      lastCanvasUs_ / 1000.0);
  std::string out = head;
  bool first = true;
  for (uint64_t t : canvasTimes_) {
    if (!t) continue;
    if (!first) out += ",";
    out += std::to_string(t);
    first = false;
  }
  return out + "]}";
}

void PerfTrace::measureStart() {
  if (!isOpen()) return;
  {
    std::lock_guard lock(mutex_);
    measureStartUs_ = nowUs();
    measureStartCount_ = canvasCount_;
    firstCanvasUs_ = 0;
  }
  event("measure_start", "{}");
}

void PerfTrace::measureEnd() {
  if (!isOpen()) return;
  char attrs[128];
  {
    std::lock_guard lock(mutex_);
    const double windowMs = (nowUs() - measureStartUs_) / 1000.0;
    const uint64_t samples = canvasCount_ - measureStartCount_;
    std::snprintf(attrs, sizeof attrs, "{\"window_ms\":%.3f,\"samples\":%llu,\"fps\":%.3f}", windowMs,
                  static_cast<unsigned long long>(samples), windowMs > 0 ? samples * 1000.0 / windowMs : 0.0);
  }
  event("measure_end", attrs);
}

}  // namespace tovra
