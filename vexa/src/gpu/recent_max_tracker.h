#pragma once

#include <cstdint>
#include <deque>

namespace vexa {

// The maximum of the last windowSize values of a per-frame quantity.
class RecentMaxTracker {
 public:
  explicit RecentMaxTracker(uint64_t windowSize) : windowSize_(windowSize) {}

  void add(uint64_t value) {
    values_.push_back(value);
    if (values_.size() > windowSize_) values_.pop_front();
  }
  // 0 when empty.
  uint64_t max() const {
    uint64_t result = 0;
    for (uint64_t value : values_) result = value > result ? value : result;
    return result;
  }

 private:
  uint64_t windowSize_;
  std::deque<uint64_t> values_;
};

// n rounded up to a multiple of alignment; n itself when alignment is 0.
inline uint64_t AlignUp(uint64_t n, uint64_t alignment) {
  if (alignment == 0) return n;
  return n + alignment - ((n + alignment - 1) % alignment) - 1;
}

}  // namespace vexa
