#pragma once

#include <cstdint>

namespace dataproc {

// The operating system's id of the calling thread (never 0).
int32_t current_thread_id();

// The owner thread of a tree-bound structure. Guarded operations pass their name; a call from
// another thread is reported once per name as a warning and then goes on unchanged. An unbound
// contract (owner 0) never reports.
class ThreadContract {
 public:
  ThreadContract() = default;
  explicit ThreadContract(int32_t owner) : owner_(owner) {}

  int32_t owner() const { return owner_; }
  void bind(int32_t owner) { owner_ = owner; }
  void bindToCurrentThread() { owner_ = current_thread_id(); }

  // Reports `operation` when the contract is bound, the calling thread is not the owner and the
  // tree lock's blocking switch is off.
  void check(const char* operation) const;
  // Reports `operation` when the calling thread is inside a notification scope.
  static void checkNotNotifying(const char* operation);
  // Logs "thread contract violated at <operation>" the first time a name (by address) is seen.
  static void report(const char* operation);
  // Whether structures with locks of their own must take them. Off for the whole run.
  static bool lockingRequired();

 private:
  int32_t owner_ = 0;
};

// Marks the calling thread as inside an observer notification while it lives; nests.
class NotifyScope {
 public:
  NotifyScope();
  ~NotifyScope();
  NotifyScope(const NotifyScope&) = delete;
  NotifyScope& operator=(const NotifyScope&) = delete;

  // The calling thread's nesting depth.
  static int depth();
};

// The caches' name for the notification scope and its check.
using CacheMutationGuard = NotifyScope;
inline void checkCacheMutationAllowed(const char* operation) {
  ThreadContract::checkNotNotifying(operation);
}
inline bool is_locking_required() {
  return ThreadContract::lockingRequired();
}

}  // namespace dataproc
