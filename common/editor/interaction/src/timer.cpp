#include "interaction/src/timer.h"

#include <utility>
#include <vector>

namespace interaction {
namespace {

std::mutex& instanceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<TimerScheduler>& instanceSlot() {
  static std::shared_ptr<TimerScheduler> scheduler = std::make_shared<TimerScheduler>();
  return scheduler;
}

}  // namespace

std::shared_ptr<TimerScheduler> TimerScheduler::instance() {
  std::lock_guard<std::mutex> lock(instanceMutex());
  return instanceSlot();
}

void TimerScheduler::setInstance(std::shared_ptr<TimerScheduler> scheduler) {
  std::lock_guard<std::mutex> lock(instanceMutex());
  instanceSlot() = scheduler ? std::move(scheduler) : std::make_shared<TimerScheduler>();
}

int64_t TimerScheduler::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void TimerScheduler::schedule(const std::shared_ptr<Timer>& timer, int64_t dueNs, uint64_t generation) {
  std::lock_guard<std::mutex> lock(mutex_);
  due_.emplace(std::make_pair(dueNs, sequence_++), std::make_pair(std::weak_ptr<Timer>(timer), generation));
}

void TimerScheduler::advanceTo(int64_t nowNs) {
  for (;;) {
    std::shared_ptr<Timer> timer;
    uint64_t generation = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (nowNs > now_) now_ = nowNs;
      auto first = due_.begin();
      if (first == due_.end() || first->first.first > now_) return;
      timer = first->second.first.lock();
      generation = first->second.second;
      due_.erase(first);
    }
    if (timer) timer->fire(generation);
  }
}

Timer::Timer(int64_t periodNs, bool repeat, Callback callback)
    : periodNs_(periodNs > 0 ? periodNs : 1), repeat_(repeat), callback_(std::move(callback)) {}

void Timer::start() {
  auto scheduler = TimerScheduler::instance();
  uint64_t generation;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    active_ = true;
    generation = ++generation_;
    ticks_ = 0;
    startNs_ = scheduler->now();
  }
  scheduler->schedule(shared_from_this(), startNs_ + periodNs_, generation);
}

void Timer::stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = false;
  ++generation_;
}

bool Timer::isActive() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}

void Timer::fire(uint64_t generation) {
  uint64_t ticks;
  int64_t next = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_ || generation != generation_) return;
    ticks = ++ticks_;
    if (repeat_) {
      next = startNs_ + periodNs_ * int64_t(ticks + 1);
    } else {
      active_ = false;
    }
  }
  if (repeat_) TimerScheduler::instance()->schedule(shared_from_this(), next, generation);
  if (callback_) callback_(ticks);
}

}  // namespace interaction
