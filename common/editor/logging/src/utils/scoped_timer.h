#pragma once

#include <cstdint>
#include <string>

namespace logging {

// Measures a scope and logs a WARNING "[<tag> ]<name>: <ms>ms" when it took longer than the
// threshold. Belongs to one thread.
class ScopedTimer {
 public:
  ScopedTimer(std::string name, float thresholdMs, std::string tag = {});
  ~ScopedTimer();
  ScopedTimer(const ScopedTimer&) = delete;
  ScopedTimer& operator=(const ScopedTimer&) = delete;

  // Milliseconds since construction.
  float elapsed() const;

  // Reports the given duration now instead of at destruction; at most one report per timer.
  void report(float elapsedMs);

 private:
  std::string name_;
  float thresholdMs_;
  std::string tag_;
  int64_t startNs_;  // monotonic clock
  bool reported_ = false;
};

}  // namespace logging
