#pragma once
// The canvas's frame pacer: a thread of its own that calls `tick` once per period, measured on the
// steady clock; stop wakes a waiting thread at once. In manual mode no thread is started and the
// owner calls the tick itself (the headless host does, on its virtual clock).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tovra {

class RunLoopThread {
 public:
  static constexpr int64_t kInitialPeriodMicros = 16667;

  explicit RunLoopThread(std::function<void()> tick) : tick_(std::move(tick)) {}
  ~RunLoopThread();
  RunLoopThread(const RunLoopThread&) = delete;
  RunLoopThread& operator=(const RunLoopThread&) = delete;

  // Does nothing while running; a thread that cannot start is reported as std::system_error.
  void start();
  // Does nothing while stopped; from the worker thread itself it throws std::system_error
  // (resource_deadlock_would_occur).
  void stop();
  // 1000000 / fps with unsigned division; fps below 2 counts as 1.
  void setFrameRate(uint32_t fps);
  void setManual(bool manual) { manual_ = manual; }

  bool running() const { return running_.load(); }
  int64_t periodMicros() const { return periodMicros_.load(std::memory_order_relaxed); }

 private:
  void body();

  std::function<void()> tick_;
  std::atomic<bool> running_{false};
  std::thread thread_;
  std::mutex wakeMutex_;
  std::condition_variable wake_;
  std::atomic<int64_t> periodMicros_{kInitialPeriodMicros};
  bool manual_ = false;
};

}  // namespace tovra
