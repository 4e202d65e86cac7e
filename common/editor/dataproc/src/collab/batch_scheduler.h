#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace dataproc {

// A function posted for later; cancel withdraws it.
class PostedTask {
 public:
  virtual ~PostedTask() = default;
  virtual void cancel() = 0;
};

// Runs functions later on the main thread (the next turn of its loop).
class TaskPoster {
 public:
  virtual ~TaskPoster() = default;
  virtual std::shared_ptr<PostedTask> post(int64_t delayMs, std::function<void()> task) = 0;
};

// Applies a list of batches one at a time through a caller's function: all at once, or, with a task
// poster and more than one batch, one batch per posted tick so the main thread is not blocked for
// the whole list. Before each batch it asks whether the run is still wanted; at the end it reports
// completion, on a negative answer an abort. A generation counter makes every earlier run, pending
// tick and in-flight callback harmless once the scheduler is rescheduled, cancelled or destroyed.
// Callbacks run on copies made after the state was reset, so they may schedule a new run. Main
// thread only.
template <class T>
class BatchScheduler {
 public:
  using ApplyFn = std::function<void(const T&, uint64_t index, uint64_t total)>;
  using QueryFn = std::function<bool()>;
  using CallbackFn = std::function<void()>;

  BatchScheduler() : state_(std::make_shared<State>()) {}
  ~BatchScheduler() { cancelPending(); }
  BatchScheduler(const BatchScheduler&) = delete;
  BatchScheduler& operator=(const BatchScheduler&) = delete;

  void setTaskPoster(std::shared_ptr<TaskPoster> poster) { state_->poster = std::move(poster); }

  void schedule(std::vector<T> batches, ApplyFn apply, QueryFn cancelled, CallbackFn onAbort,
                CallbackFn onComplete) {
    State& s = *state_;
    if (s.pendingTick) {
      s.pendingTick->cancel();
      s.pendingTick.reset();
    }
    ++s.generation;
    reset();
    ++s.generation;
    s.apply = std::move(apply);
    s.cancelled = std::move(cancelled);
    s.onAbort = std::move(onAbort);
    s.onComplete = std::move(onComplete);
    s.batches = std::move(batches);
    s.nextIndex = 0;
    if (s.poster && s.batches.size() > 1) {
      s.running = true;
      step(state_);
      return;
    }
    const uint64_t generation = s.generation;
    for (uint64_t i = 0;; ++i) {
      if (i >= s.batches.size()) {
        finish(state_, s.onComplete);
        return;
      }
      if (s.cancelled && s.cancelled()) {
        if (s.generation == generation) finish(state_, s.onAbort);
        return;
      }
      if (s.generation != generation) return;
      // Copies, so a callback that reschedules cannot pull the batch from under the call.
      ApplyFn applyCopy = s.apply;
      T batch = s.batches[i];
      applyCopy(batch, i, s.batches.size());
      if (s.generation != generation) return;
    }
  }

  void cancelPending() {
    if (state_->pendingTick) {
      state_->pendingTick->cancel();
      state_->pendingTick.reset();
    }
    ++state_->generation;
    reset();
  }

  // Applies every remaining batch at once; neither the completion nor the abort callback runs.
  void flush() {
    State& s = *state_;
    const uint64_t generation = s.generation;
    while (s.nextIndex < s.batches.size()) {
      uint64_t index = s.nextIndex++;
      if (!s.apply) break;
      ApplyFn applyCopy = s.apply;
      T batch = s.batches[index];
      applyCopy(batch, index, s.batches.size());
      if (s.generation != generation) return;
    }
    cancelPending();
  }

  bool isRunning() const { return state_->running; }

 private:
  struct State {
    std::shared_ptr<TaskPoster> poster;
    std::shared_ptr<PostedTask> pendingTick;
    std::vector<T> batches;
    uint64_t nextIndex = 0;
    uint64_t generation = 0;
    bool running = false;
    ApplyFn apply;
    QueryFn cancelled;
    CallbackFn onAbort;
    CallbackFn onComplete;
  };

  // The posted function: runs a step while the scheduler and its generation still exist.
  struct TickInvoker {
    std::weak_ptr<State> state;
    uint64_t generation;
    void operator()() const {
      std::shared_ptr<State> s = state.lock();
      if (s && s->generation == generation) step(s);
    }
  };

  static void resetState(State& s) {
    std::vector<T>().swap(s.batches);
    s.nextIndex = 0;
    s.running = false;
    s.apply = nullptr;
    s.cancelled = nullptr;
    s.onAbort = nullptr;
    s.onComplete = nullptr;
    s.pendingTick.reset();
  }
  void reset() { resetState(*state_); }

  // Copies the callback, resets the state and calls the copy.
  static void finish(const std::shared_ptr<State>& s, const CallbackFn& callback) {
    CallbackFn copy = callback;
    resetState(*s);
    if (copy) copy();
  }

  static void step(const std::shared_ptr<State>& state) {
    State& s = *state;
    const uint64_t generation = s.generation;
    std::shared_ptr<PostedTask> tick = std::move(s.pendingTick);
    s.pendingTick.reset();
    if (s.cancelled && s.cancelled()) {
      if (s.generation == generation) finish(state, s.onAbort);
      return;
    }
    if (s.generation != generation) return;
    if (s.nextIndex < s.batches.size()) {
      uint64_t index = s.nextIndex++;
      ApplyFn applyCopy = s.apply;
      T batch = s.batches[index];
      if (applyCopy) applyCopy(batch, index, s.batches.size());
      if (s.generation != generation) return;
    }
    if (s.nextIndex < s.batches.size()) {
      scheduleNext(state, generation);
    } else {
      finish(state, s.onComplete);
    }
  }

  static void scheduleNext(const std::shared_ptr<State>& state, uint64_t generation) {
    State& s = *state;
    if (!s.poster) return;
    std::shared_ptr<PostedTask> handle = s.poster->post(0, TickInvoker{state, generation});
    if (s.generation == generation && s.running && !s.pendingTick) s.pendingTick = std::move(handle);
  }

  std::shared_ptr<State> state_;
};

}  // namespace dataproc
