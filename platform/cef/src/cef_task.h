#pragma once
// Tasks on named threads. Each named thread is a runner that the owner pumps: tasks run in
// posting order on the thread that pumps, delayed tasks when the runner's virtual clock reaches
// their time, and the runner's after-task hook (the renderer's microtask checkpoint) runs after
// each task. Posting is safe from any thread.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#include "platform/cef/src/cef_ref_ptr.h"

enum CefThreadId {
  TID_UI = 0,
  TID_FILE_BACKGROUND,
  TID_FILE_USER_VISIBLE,
  TID_FILE_USER_BLOCKING,
  TID_PROCESS_LAUNCHER,
  TID_IO,
  TID_RENDERER,
};

class CefTask : public virtual CefBaseRefCounted {
 public:
  virtual void Execute() = 0;
};

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task);
bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delayMs);
// A closure runs once and is then freed.
bool CefPostTask(CefThreadId threadId, std::function<void()> closure);
bool CefPostDelayedTask(CefThreadId threadId, std::function<void()> closure, int64_t delayMs);
// True on the thread that the named runner is bound to.
bool CefCurrentlyOn(CefThreadId threadId);

namespace cef {

class TaskRunner {
 public:
  explicit TaskRunner(CefThreadId id) : id_(id), thread_(std::this_thread::get_id()) {}
  TaskRunner(const TaskRunner&) = delete;
  TaskRunner& operator=(const TaskRunner&) = delete;

  CefThreadId id() const { return id_; }
  // Refused (false) after close().
  bool post(CefRefPtr<CefTask> task, int64_t delayMs);
  // Runs every task that is due at the current virtual time, including tasks that those tasks
  // post with no delay; returns how many ran.
  int runUntilIdle();
  // Moves the virtual clock forward step by step through every delayed task due within `ms`,
  // running due work at each step.
  int advance(int64_t ms);
  int64_t nowMs() const;
  size_t pendingCount() const;
  // Milliseconds until the next delayed task, -1 when none is waiting.
  int64_t nextDelayMs() const;

  void bindToCurrentThread();
  bool onBoundThread() const;
  void setAfterTask(std::function<void()> hook);
  // Drops the waiting tasks and refuses further posts.
  void close();
  void reopen();

 private:
  bool runOne();

  const CefThreadId id_;
  mutable std::mutex mutex_;
  std::thread::id thread_;
  // Keyed by (due time, posting order).
  std::map<std::pair<int64_t, uint64_t>, CefRefPtr<CefTask>> tasks_;
  uint64_t seq_ = 0;
  int64_t now_ = 0;
  bool closed_ = false;
  std::function<void()> afterTask_;
};

// The process-wide runner of a named thread, created on first use and bound to the thread that
// first asks for it.
TaskRunner& taskRunner(CefThreadId id);

}  // namespace cef
