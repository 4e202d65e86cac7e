#include "frontend/desktop/src/render_process/canvas/run_loop_thread.h"

#include <chrono>
#include <system_error>

namespace tovra {

RunLoopThread::~RunLoopThread() {
  if (!thread_.joinable() || thread_.get_id() == std::this_thread::get_id()) return;
  stop();
  // A loop stopped from its own tick has ended but was never joined.
  if (thread_.joinable()) thread_.join();
}

void RunLoopThread::start() {
  if (running_.exchange(true)) return;
  if (manual_) return;
  if (thread_.joinable()) thread_.join();  // a loop that stopped itself
  thread_ = std::thread([this] { body(); });
}

void RunLoopThread::stop() {
  if (!running_.exchange(false)) return;
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
  { std::lock_guard lock(wakeMutex_); }
  wake_.notify_all();
  thread_.join();
}

void RunLoopThread::setFrameRate(uint32_t fps) {
  const uint32_t rate = fps < 2 ? 1 : fps;
  periodMicros_.store(static_cast<int64_t>(1000000u / rate), std::memory_order_relaxed);
}

void RunLoopThread::body() {
  using Clock = std::chrono::steady_clock;
  while (running_.load()) {
    const auto before = Clock::now();
    if (tick_) tick_();
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - before).count();
    const int64_t remaining = periodMicros_.load(std::memory_order_relaxed) - elapsed;
    if (remaining <= 0) continue;
    std::unique_lock lock(wakeMutex_);
    wake_.wait_until(lock, before + std::chrono::microseconds(periodMicros_.load()),
                     [this] { return !running_.load(); });
  }
}

}  // namespace tovra
