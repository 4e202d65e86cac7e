#pragma once

#include <chrono>
#include <cstdint>
#include <utility>

namespace logging {

// Lets a callable run at most once per interval, the first interval counting from construction.
// Belongs to one thread.
class RateLimiter {
 public:
  explicit RateLimiter(float intervalMs) : intervalMs_(intervalMs), lastNs_(nowNs()) {}

  // Runs the callable and returns true when the interval has passed since the last run.
  template <typename Callable>
  bool tryRun(Callable&& callable) {
    int64_t now = nowNs();
    float elapsedMs = static_cast<float>(now - lastNs_) / 1000000.0f;
    if (intervalMs_ > elapsedMs) return false;
    lastNs_ = now;
    std::forward<Callable>(callable)();
    return true;
  }

 private:
  static int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  float intervalMs_;
  int64_t lastNs_;  // monotonic clock
};

}  // namespace logging
