#pragma once

#include <atomic>
#include <utility>

namespace vexa {

// Lazily computed values of shared immutable objects (bounds, paths) are computed without a
// lock and published once with a compare-and-swap from null (or 0). Concurrent first callers may
// each compute; the one that loses frees its copy, and every caller returns the published value.
// The owner frees the published object in its destructor.

// The value in `slot`, publishing a heap copy of compute() first when the slot is still null.
template <typename T, typename Compute>
T PublishOnce(std::atomic<T*>& slot, Compute&& compute) {
  if (T* cached = slot.load(std::memory_order_acquire)) {
    return *cached;
  }
  auto* fresh = new T(std::forward<Compute>(compute)());
  T* expected = nullptr;
  if (!slot.compare_exchange_strong(expected, fresh, std::memory_order_acq_rel)) {
    delete fresh;
    return *expected;
  }
  return *fresh;
}

}  // namespace vexa
