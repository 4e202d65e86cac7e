#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "vexa/src/gpu/task.h"

namespace ui {

// Base of the user interface's background tasks (image decoding and encoding, exports): the
// concrete task does its work in perform (on a worker of the graphics library's task runner);
// its manager then calls finish, which hands the task's result to the result callback, or
// cancel, which fires the cancel callback at most once (also when the task is cancelled through
// vexa::Task::cancel before it started). cancel and finish are called by the manager's thread;
// the cancelled flag is not synchronised.
template <typename Result>
class CallbackTask : public vexa::Task {
 public:
  using ResultCallback = std::function<void(const Result&)>;
  using CancelCallback = std::function<void()>;

  CallbackTask(const ResultCallback& resultCallback, const CancelCallback& cancelCallback)
      : resultCallback_(resultCallback), cancelCallback_(cancelCallback) {}

  // The task managers tell callback tasks apart by this kind.
  int kind() const { return 1; }
  bool cancelled() const { return cancelled_; }

  virtual void perform() = 0;

  virtual void cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (cancelCallback_) cancelCallback_();
  }

  virtual void finish() {
    if (!resultCallback_) return;
    Result result = makeResult();
    resultCallback_(result);
  }

  // The concrete task's result; value-initialised (all zero) by default.
  virtual Result makeResult() { return Result{}; }

  void replaceCancelCallback(const CancelCallback& callback) { cancelCallback_ = callback; }

 protected:
  void onExecute() override { perform(); }
  // Cancelling through the graphics library's task (before it started) fires the same once-only
  // cancellation.
  void onCancel() override { cancel(); }

 private:
  ResultCallback resultCallback_;
  CancelCallback cancelCallback_;
  bool cancelled_ = false;
};

// Replaces the callable in the task's cancel-callback slot by a copy of the given one.
template <typename Result>
void setCancelCallback(CallbackTask<Result>& task, const std::function<void()>& callback) {
  task.replaceCancelCallback(callback);
}

}  // namespace ui
