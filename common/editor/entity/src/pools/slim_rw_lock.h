#pragma once

#include <atomic>
#include <cstdint>

namespace entity {

// A non-recursive reader/writer lock on one atomic word: an uncontended shared acquire is one
// compare-and-swap. Waiters sleep on the word (futex) and are woken by the releases that can let
// them in.
class SlimRwLock {
 public:
  void lockShared() const {
    uint32_t s = state_.load(std::memory_order_relaxed);
    for (;;) {
      if (!(s & kWriter)) {
        if (state_.compare_exchange_weak(s, s + 1, std::memory_order_acquire, std::memory_order_relaxed))
          return;
        continue;
      }
      state_.wait(s, std::memory_order_relaxed);
      s = state_.load(std::memory_order_relaxed);
    }
  }

  void unlockShared() const {
    // The last reader out wakes a writer that announced itself.
    if (state_.fetch_sub(1, std::memory_order_release) - 1 == kWaiting) state_.notify_all();
  }

  void lock() const {
    uint32_t s = state_.load(std::memory_order_relaxed);
    for (;;) {
      if ((s & ~kWaiting) == 0) {
        if (state_.compare_exchange_weak(s, kWriter, std::memory_order_acquire, std::memory_order_relaxed))
          return;
        continue;
      }
      if (!(s & kWaiting)) {
        if (!state_.compare_exchange_weak(s, s | kWaiting, std::memory_order_relaxed)) continue;
        s |= kWaiting;
      }
      state_.wait(s, std::memory_order_relaxed);
      s = state_.load(std::memory_order_relaxed);
    }
  }

  void unlock() const {
    state_.store(0, std::memory_order_release);
    state_.notify_all();  // readers and writers waiting for this writer
  }

 private:
  static constexpr uint32_t kWriter = 1u << 31;
  static constexpr uint32_t kWaiting = 1u << 30;  // a writer sleeps until the readers leave
  mutable std::atomic<uint32_t> state_{0};
};

class SharedLockGuard {
 public:
  explicit SharedLockGuard(const SlimRwLock& lock) : lock_(lock) { lock_.lockShared(); }
  ~SharedLockGuard() { lock_.unlockShared(); }
  SharedLockGuard(const SharedLockGuard&) = delete;
  SharedLockGuard& operator=(const SharedLockGuard&) = delete;

 private:
  const SlimRwLock& lock_;
};

class ExclusiveLockGuard {
 public:
  explicit ExclusiveLockGuard(const SlimRwLock& lock) : lock_(lock) { lock_.lock(); }
  ~ExclusiveLockGuard() { lock_.unlock(); }
  ExclusiveLockGuard(const ExclusiveLockGuard&) = delete;
  ExclusiveLockGuard& operator=(const ExclusiveLockGuard&) = delete;

 private:
  const SlimRwLock& lock_;
};

}  // namespace entity
