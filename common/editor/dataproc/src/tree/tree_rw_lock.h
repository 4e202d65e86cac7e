#pragma once

#include <functional>

namespace dataproc {

// Process-wide reader/writer lock of the document tree, taken through the two scope guards
// below. Guards are re-entrant per thread: only a thread's outermost guard touches the shared
// state, inner ones only count. Blocking happens only while the switch is on; it starts off, so
// by default the guards just count per-thread depths.
class TreeLock {
 public:
  static bool isEnabled();
  static void setEnabled(bool enabled);
  // Depths of the calling thread's open guards.
  static int readDepth();
  static int writeDepth();
  // Threads currently waiting for the exclusive side (diagnostics and tests).
  static int waitingWriters();
  // Threads currently holding the shared side (diagnostics and tests).
  static int heldReaders();

  // The function a waiting thread runs about once a millisecond while it may pump (null: none),
  // and the calling thread's permission to pump. Both start unset.
  using PumpHook = void (*)();
  static void setPumpHook(PumpHook hook);
  static void setThreadMayPump(bool mayPump);
};

// Shared hold. With the switch on, the outermost guard of a thread that holds nothing waits
// while a writer holds or waits for the lock (writers are preferred).
class TreeReadLock {
 public:
  TreeReadLock();
  ~TreeReadLock();
  TreeReadLock(const TreeReadLock&) = delete;
  TreeReadLock& operator=(const TreeReadLock&) = delete;

 private:
  bool owns_ = false;
};

// Exclusive hold. With the switch on, opening one while the thread holds only read guards is
// fatal ("cannot upgrade"); read guards inside a write guard only count.
class TreeWriteLock {
 public:
  TreeWriteLock();
  ~TreeWriteLock();
  TreeWriteLock(const TreeWriteLock&) = delete;
  TreeWriteLock& operator=(const TreeWriteLock&) = delete;

 private:
  bool owns_ = false;
};

// Gives the calling thread's read holds back for the lifetime of the object and takes them again
// when it ends. Used around a call that may need the exclusive side from another thread.
class TreeReadSuspension {
 public:
  TreeReadSuspension();
  ~TreeReadSuspension();
  TreeReadSuspension(const TreeReadSuspension&) = delete;
  TreeReadSuspension& operator=(const TreeReadSuspension&) = delete;

 private:
  int savedDepth_ = 0;
  bool releasedShared_ = false;
};

using MainTask = std::function<void()>;
using PostToMainHook = std::function<void(MainTask)>;

// Replaces the process-wide post-to-main hook (the task manager installs its forwarder); an
// empty hook removes it.
void set_post_to_main_hook(PostToMainHook hook);

// Hands the task to the hook when one is installed, otherwise runs it at once on the calling
// thread. An empty task does nothing.
void post_to_main(MainTask task);

}  // namespace dataproc
