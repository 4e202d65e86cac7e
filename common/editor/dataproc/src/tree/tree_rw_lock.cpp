#include "dataproc/src/tree/tree_rw_lock.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "absl/log/log.h"

namespace dataproc {
namespace {

// The fatal upgrade message keeps this line number: crash triage matches on it.
constexpr int kUpgradeFatalLine = 128;

struct SharedState {
  std::mutex mutex;
  std::condition_variable condition;
  int readersHeld = 0;
  int writersWaiting = 0;
  bool writerActive = false;
};

// Never destroyed: guards may still open and close on worker threads while the process exits.
SharedState& shared() {
  static auto* state = new SharedState;
  return *state;
}

std::atomic<bool> gEnabled{false};
std::atomic<TreeLock::PumpHook> gPumpHook{nullptr};
thread_local int tReadDepth = 0;
thread_local int tWriteDepth = 0;
thread_local bool tMayPump = false;
thread_local int tPumpNesting = 0;

// Waits with the shared mutex held until `clear` answers true. A thread allowed to pump runs the
// pump hook, without the mutex, whenever a millisecond passes with the condition still blocking.
template <class Clear>
void waitUntil(SharedState& s, std::unique_lock<std::mutex>& lock, Clear clear) {
  TreeLock::PumpHook hook = gPumpHook.load(std::memory_order_acquire);
  if (!tMayPump || hook == nullptr || tPumpNesting != 0) {
    s.condition.wait(lock, clear);
    return;
  }
  ++tPumpNesting;
  while (!clear()) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    if (s.condition.wait_until(lock, deadline, clear)) break;
    lock.unlock();
    hook();
    lock.lock();
  }
  --tPumpNesting;
}

struct HookSlot {
  std::mutex mutex;
  PostToMainHook hook;
};

// The slot itself is never destroyed (tasks may still be posted from worker threads during
// exit); the installed hook is released at exit, after which posted tasks run inline.
HookSlot& hookSlot() {
  static auto* slot = new HookSlot;
  static struct ReleaseAtExit {
    ~ReleaseAtExit() {
      PostToMainHook released;
      std::lock_guard lock(slot->mutex);
      released.swap(slot->hook);
    }
  } releaseAtExit;
  return *slot;
}

}  // namespace

bool TreeLock::isEnabled() {
  return gEnabled.load(std::memory_order_acquire);
}
void TreeLock::setEnabled(bool enabled) {
  gEnabled.store(enabled, std::memory_order_release);
}
int TreeLock::readDepth() {
  return tReadDepth;
}
int TreeLock::writeDepth() {
  return tWriteDepth;
}

int TreeLock::waitingWriters() {
  SharedState& s = shared();
  std::lock_guard lock(s.mutex);
  return s.writersWaiting;
}

int TreeLock::heldReaders() {
  SharedState& s = shared();
  std::lock_guard lock(s.mutex);
  return s.readersHeld;
}

void TreeLock::setPumpHook(PumpHook hook) {
  gPumpHook.store(hook, std::memory_order_release);
}

void TreeLock::setThreadMayPump(bool mayPump) {
  tMayPump = mayPump;
}

TreeReadLock::TreeReadLock() {
  if (tReadDepth >= 1 || tWriteDepth >= 1 || !TreeLock::isEnabled()) {
    ++tReadDepth;
    return;
  }
  SharedState& s = shared();
  std::unique_lock lock(s.mutex);
  waitUntil(s, lock, [&] { return !s.writerActive && s.writersWaiting == 0; });
  ++s.readersHeld;
  owns_ = true;
  ++tReadDepth;
}

TreeReadLock::~TreeReadLock() {
  if (tReadDepth == 0) return;
  int before = tReadDepth--;
  if (before == 1 && owns_) {
    SharedState& s = shared();
    std::lock_guard lock(s.mutex);
    if (--s.readersHeld == 0) s.condition.notify_all();
  }
}

TreeWriteLock::TreeWriteLock() {
  if (TreeLock::isEnabled() && tReadDepth > 0 && tWriteDepth == 0) {
    LOG(FATAL).AtLocation(__FILE__, kUpgradeFatalLine)
        << "TreeWriteLock while holding TreeReadLock: cannot upgrade";
  }
  if (tWriteDepth >= 1 || !TreeLock::isEnabled()) {
    ++tWriteDepth;
    return;
  }
  SharedState& s = shared();
  std::unique_lock lock(s.mutex);
  ++s.writersWaiting;
  waitUntil(s, lock, [&] { return !s.writerActive && s.readersHeld == 0; });
  --s.writersWaiting;
  s.writerActive = true;
  owns_ = true;
  ++tWriteDepth;
}

TreeWriteLock::~TreeWriteLock() {
  if (tWriteDepth == 0) return;
  int before = tWriteDepth--;
  if (before == 1 && owns_) {
    SharedState& s = shared();
    std::lock_guard lock(s.mutex);
    s.writerActive = false;
    s.condition.notify_all();
  }
}

TreeReadSuspension::TreeReadSuspension() : savedDepth_(tReadDepth) {
  if (savedDepth_ == 0) return;
  if (TreeLock::isEnabled() && tWriteDepth == 0) {
    SharedState& s = shared();
    std::lock_guard lock(s.mutex);
    if (s.readersHeld > 0) {
      releasedShared_ = true;
      if (--s.readersHeld == 0) s.condition.notify_all();
    }
  }
  tReadDepth = 0;
}

TreeReadSuspension::~TreeReadSuspension() {
  if (savedDepth_ == 0) return;
  if (!releasedShared_) {
    tReadDepth = savedDepth_;
    return;
  }
  SharedState& s = shared();
  std::unique_lock lock(s.mutex);
  waitUntil(s, lock, [&] { return !s.writerActive && s.writersWaiting == 0; });
  ++s.readersHeld;
  tReadDepth = savedDepth_;
}

void set_post_to_main_hook(PostToMainHook hook) {
  HookSlot& slot = hookSlot();
  PostToMainHook previous;
  {
    std::lock_guard lock(slot.mutex);
    previous = std::exchange(slot.hook, std::move(hook));
  }
  // The replaced hook is released outside the lock: its captures may post again.
}

void post_to_main(MainTask task) {
  if (!task) return;
  PostToMainHook hook;
  {
    HookSlot& slot = hookSlot();
    std::lock_guard lock(slot.mutex);
    hook = slot.hook;
  }
  if (hook) {
    hook(std::move(task));
  } else {
    task();
  }
}

}  // namespace dataproc
