#include "logging/src/utils/scoped_timer.h"

#include <chrono>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/str_format.h"

namespace logging {
namespace {

// Kept stable: log searches for slow steps match on this location.
constexpr int kSlowStepLogLine = 42;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

ScopedTimer::ScopedTimer(std::string name, float thresholdMs, std::string tag)
    : name_(std::move(name)), thresholdMs_(thresholdMs), tag_(std::move(tag)), startNs_(nowNs()) {}

ScopedTimer::~ScopedTimer() {
  report(elapsed());
}

float ScopedTimer::elapsed() const {
  return static_cast<float>(nowNs() - startNs_) / 1000000.0f;
}

void ScopedTimer::report(float elapsedMs) {
  if (reported_) return;
  reported_ = true;
  if (!(elapsedMs > thresholdMs_)) return;
  std::string message = absl::StrFormat("%s: %fms", name_, elapsedMs);
  if (!tag_.empty()) message = tag_ + " " + message;
  LOG(WARNING).AtLocation(__FILE__, kSlowStepLogLine) << message;
}

}  // namespace logging
