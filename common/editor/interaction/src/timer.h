#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace interaction {

class Timer;

// Runs timers on a clock of nanoseconds that its owner moves forward (the frame loop with the
// steady clock, tests with a virtual one). Due timers fire on the thread that advances the clock,
// in due order.
class TimerScheduler {
 public:
  // The process-wide scheduler timers use; replaceable (the hook for tests and the frame loop).
  static std::shared_ptr<TimerScheduler> instance();
  static void setInstance(std::shared_ptr<TimerScheduler> scheduler);

  int64_t now() const;
  // A tick of the timer's run `generation`; ticks of an earlier run (stopped since) are ignored.
  void schedule(const std::shared_ptr<Timer>& timer, int64_t dueNs, uint64_t generation);
  // Moves the clock to `nowNs` (never backwards) and fires every timer due by then.
  void advanceTo(int64_t nowNs);
  void advanceBy(int64_t deltaNs) { advanceTo(now() + deltaNs); }

 private:
  mutable std::mutex mutex_;
  int64_t now_ = 0;
  uint64_t sequence_ = 0;
  std::map<std::pair<int64_t, uint64_t>, std::pair<std::weak_ptr<Timer>, uint64_t>> due_;
};

// A one-shot or repeating timer: its callback gets the number of ticks so far, one period after
// start and then every period while it repeats. Held by shared pointer.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  using Callback = std::function<void(uint64_t ticks)>;

  Timer(int64_t periodNs, bool repeat, Callback callback);

  void start();
  void stop();
  bool isActive() const;
  int64_t periodNs() const { return periodNs_; }

 private:
  friend class TimerScheduler;
  // Called by the scheduler when a tick of generation `generation` is due.
  void fire(uint64_t generation);

  const int64_t periodNs_;
  const bool repeat_;
  Callback callback_;
  mutable std::mutex mutex_;
  bool active_ = false;
  uint64_t generation_ = 0;
  uint64_t ticks_ = 0;
  int64_t startNs_ = 0;
};

}  // namespace interaction
