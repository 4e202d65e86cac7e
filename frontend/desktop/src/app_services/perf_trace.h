#pragma once
// The renderer's performance trace: one JSON line per event in "<role>-<pid>.jsonl" under the
// trace folder, plus counters that work whether or not a trace is open. Thread-safe.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

namespace tovra {

class PerfTrace {
 public:
  static PerfTrace& instance();

  // Opens the trace file when none is open and `dir` is not empty (creating the folder).
  void start(const std::string& dir, const std::string& role);
  bool isOpen() const;
  void close();

  void event(const std::string& name, const char* attrs);
  void eventAt(const std::string& name, const char* attrs, double value, uint64_t durationUs, uint64_t tsUs);
  void countMouseInput() { mouseInputs_.fetch_add(1, std::memory_order_relaxed); }
  // Takes the mouse count; above 0 it becomes one "input_recv" event.
  void flushMouseInputCount();
  // Resident memory and canvas frame figures as JSON text.
  std::string memorySample();
  void measureStart();
  void measureEnd();
  // Records a canvas frame's time (only while a trace is open).
  void noteCanvasFrame();

  std::string path() const;

 private:
  PerfTrace() = default;
  static uint64_t nowUs();
  void writeLine(const std::string& name, const char* attrs, double value, uint64_t durationUs,
                 uint64_t tsUs);

  mutable std::mutex mutex_;
  std::FILE* file_ = nullptr;
  std::string path_;
  std::string role_;
  long long pid_ = 0;
  uint64_t lastFlushUs_ = 0;
  std::atomic<int> mouseInputs_{0};
  // Canvas frames: first and last time, count, and a ring of the last 256.
  uint64_t firstCanvasUs_ = 0;
  uint64_t lastCanvasUs_ = 0;
  uint64_t canvasCount_ = 0;
  uint64_t canvasTimes_[256] = {};
  uint64_t measureStartUs_ = 0;
  uint64_t measureStartCount_ = 0;
};

}  // namespace tovra
