#include "platform/cef/src/cef_task.h"

#include <array>
#include <memory>

namespace {

class ClosureTask : public CefTask {
 public:
  explicit ClosureTask(std::function<void()> f) : f_(std::move(f)) {}
  void Execute() override {
    auto f = std::move(f_);
    f_ = nullptr;
    if (f) f();
  }

 private:
  std::function<void()> f_;
  IMPLEMENT_REFCOUNTING(ClosureTask);
};

}  // namespace

namespace cef {

bool TaskRunner::post(CefRefPtr<CefTask> task, int64_t delayMs) {
  if (!task) return false;
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  tasks_.emplace(std::make_pair(now_ + std::max<int64_t>(delayMs, 0), seq_++), std::move(task));
  return true;
}

bool TaskRunner::runOne() {
  CefRefPtr<CefTask> task;
  std::function<void()> after;
  {
    std::lock_guard lock(mutex_);
    auto it = tasks_.begin();
    if (it == tasks_.end() || it->first.first > now_) return false;
    task = std::move(it->second);
    tasks_.erase(it);
    after = afterTask_;
  }
  task->Execute();
  task.reset();
  if (after) after();
  return true;
}

int TaskRunner::runUntilIdle() {
  int n = 0;
  while (runOne()) ++n;
  return n;
}

int TaskRunner::advance(int64_t ms) {
  int64_t end;
  {
    std::lock_guard lock(mutex_);
    end = now_ + std::max<int64_t>(ms, 0);
  }
  int n = runUntilIdle();
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      auto it = tasks_.begin();
      if (it == tasks_.end() || it->first.first > end) {
        now_ = end;
        break;
      }
      now_ = std::max(now_, it->first.first);
    }
    n += runUntilIdle();
  }
  return n + runUntilIdle();
}

int64_t TaskRunner::nowMs() const {
  std::lock_guard lock(mutex_);
  return now_;
}

size_t TaskRunner::pendingCount() const {
  std::lock_guard lock(mutex_);
  return tasks_.size();
}

int64_t TaskRunner::nextDelayMs() const {
  std::lock_guard lock(mutex_);
  if (tasks_.empty()) return -1;
  return std::max<int64_t>(tasks_.begin()->first.first - now_, 0);
}

void TaskRunner::bindToCurrentThread() {
  std::lock_guard lock(mutex_);
  thread_ = std::this_thread::get_id();
}

bool TaskRunner::onBoundThread() const {
  std::lock_guard lock(mutex_);
  return thread_ == std::this_thread::get_id();
}

void TaskRunner::setAfterTask(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  afterTask_ = std::move(hook);
}

void TaskRunner::close() {
  std::map<std::pair<int64_t, uint64_t>, CefRefPtr<CefTask>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(tasks_);
  }
}

void TaskRunner::reopen() {
  std::lock_guard lock(mutex_);
  closed_ = false;
}

namespace {

struct Runners {
  std::mutex mutex;
  std::array<std::unique_ptr<TaskRunner>, TID_RENDERER + 1> byId;
  std::unique_ptr<TaskRunner>& slot(CefThreadId id) {
    return byId[static_cast<size_t>(id) < byId.size() ? id : TID_UI];
  }
};

Runners& runners() {
  static Runners r;
  return r;
}

}  // namespace

TaskRunner& taskRunner(CefThreadId id) {
  Runners& all = runners();
  std::lock_guard lock(all.mutex);
  auto& r = all.slot(id);
  if (!r) r = std::make_unique<TaskRunner>(id);
  return *r;
}

}  // namespace cef

bool CefPostTask(CefThreadId threadId, CefRefPtr<CefTask> task) {
  return cef::taskRunner(threadId).post(std::move(task), 0);
}

bool CefPostDelayedTask(CefThreadId threadId, CefRefPtr<CefTask> task, int64_t delayMs) {
  return cef::taskRunner(threadId).post(std::move(task), delayMs);
}

bool CefPostTask(CefThreadId threadId, std::function<void()> closure) {
  return closure && CefPostTask(threadId, CefRefPtr<CefTask>(new ClosureTask(std::move(closure))));
}

bool CefPostDelayedTask(CefThreadId threadId, std::function<void()> closure, int64_t delayMs) {
  return closure &&
         CefPostDelayedTask(threadId, CefRefPtr<CefTask>(new ClosureTask(std::move(closure))), delayMs);
}

bool CefCurrentlyOn(CefThreadId threadId) {
  // Asking must not make the caller that thread: a runner nobody has created yet is bound to no
  // thread.
  cef::Runners& all = cef::runners();
  std::lock_guard lock(all.mutex);
  auto& r = all.slot(threadId);
  return r && r->onBoundThread();
}
