#pragma once

#include "absl/synchronization/mutex.h"

namespace entity {

// A non-recursive reader/writer lock: an uncontended shared acquire is one atomic operation.
class SlimRwLock {
 public:
  void lockShared() const ABSL_SHARED_LOCK_FUNCTION(mutex_) { mutex_.ReaderLock(); }
  void unlockShared() const ABSL_UNLOCK_FUNCTION(mutex_) { mutex_.ReaderUnlock(); }
  void lock() const ABSL_EXCLUSIVE_LOCK_FUNCTION(mutex_) { mutex_.Lock(); }
  void unlock() const ABSL_UNLOCK_FUNCTION(mutex_) { mutex_.Unlock(); }

 private:
  mutable absl::Mutex mutex_;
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
