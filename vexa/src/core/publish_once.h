#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "vexa/src/core/unique_id.h"

namespace vexa {

// Lazily computed values of shared immutable objects (bounds, paths, keys) are computed without a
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

// The key in `slot`, drawing a fresh one from UniqueID::Next first when the slot is still 0.
inline uint32_t PublishUniqueID(std::atomic<uint32_t>& slot) {
  uint32_t key = slot.load(std::memory_order_acquire);
  if (key != 0) {
    return key;
  }
  uint32_t fresh = UniqueID::Next();
  if (slot.compare_exchange_strong(key, fresh, std::memory_order_acq_rel)) {
    return fresh;
  }
  return key;
}

}  // namespace vexa
