#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/src/trigger.h"

namespace motion {

// Told when the document's motion changed.
class MotionListener {
 public:
  virtual ~MotionListener() = default;
  virtual std::string name() const = 0;
  virtual void onMotionChanged() = 0;
};

class MotionTrigger : public foundation::Trigger<MotionListener> {
 public:
  MotionTrigger() : Trigger("MotionTrigger") {}
  void notifyChanged() const {
    notify([](MotionListener& listener) { listener.onMotionChanged(); });
  }
};

// An object that takes part in playing motion; the module keeps the list it was handed.
class MotionDelegate {
 public:
  virtual ~MotionDelegate() = default;
  virtual std::string name() const = 0;
};

// What one frame step of the controller did.
struct MotionStepResult {
  uint64_t frame = 0;
};

// Advances playback once per frame.
class MotionController {
 public:
  MotionStepResult step() { return {++frames_}; }
  uint64_t frames() const { return frames_.load(); }

 private:
  std::atomic<uint64_t> frames_{0};
};

// The motion of one engine: its change trigger, its controller and its delegates, stepped once per
// frame.
class MotionModule {
 public:
  MotionModule();

  std::shared_ptr<MotionTrigger> trigger() const { return trigger_; }
  std::shared_ptr<MotionController> controller() const { return controller_; }

  void step() { ++frames_; }
  uint64_t frames() const { return frames_.load(); }

  // Replaces the delegate list.
  void setDelegates(std::vector<std::shared_ptr<MotionDelegate>> delegates);
  std::vector<std::shared_ptr<MotionDelegate>> delegates() const;

 private:
  std::shared_ptr<MotionTrigger> trigger_;
  std::shared_ptr<MotionController> controller_;
  std::atomic<uint64_t> frames_{0};
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<MotionDelegate>> delegates_;
};

}  // namespace motion
