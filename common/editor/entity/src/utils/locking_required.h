#pragma once

#include <atomic>
#include <cstdint>

namespace dataproc {

// Bit 0: document structures (node caches, instance stores) take their locks. Off for the whole
// run unless the document's thread contract switches it on.
inline std::atomic<uint32_t>& lockingFlags() {
  static std::atomic<uint32_t> flags{0};
  return flags;
}
// True when document structures must take their reader/writer locks; callers ask once before
// locking and keep the answer for the unlock.
inline bool lockingRequired() {
  return (lockingFlags().load(std::memory_order_acquire) & 1u) != 0;
}
inline void setLockingRequired(bool on) {
  if (on) {
    lockingFlags().fetch_or(1u, std::memory_order_acq_rel);
  } else {
    lockingFlags().fetch_and(~1u, std::memory_order_acq_rel);
  }
}

}  // namespace dataproc
