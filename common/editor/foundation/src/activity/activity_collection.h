#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/src/trigger.h"

namespace foundation {

// Whether a deactivation of the user is in progress. Driven on the engine's main channel.
class ActivityCollection {
 public:
  void deactivate();
  void activate();
  bool deactivating() const { return deactivating_; }

 private:
  bool deactivating_ = false;
};

class ActivityListener {
 public:
  virtual ~ActivityListener() = default;
  virtual std::string name() const = 0;
  virtual void activated() = 0;
  virtual void deactivated() = 0;
  virtual void deactivationTimedOut(int64_t durationMs) = 0;
};

class ActivityTrigger : public Trigger<ActivityListener> {
 public:
  ActivityTrigger() : Trigger("ActivityTrigger") {}

  void notifyActivated() const;
  void notifyDeactivated() const;
};

// Turns activity reports into one notification per change of state: repeated reports of the same
// state are absorbed.
class ActivityModule {
 public:
  ActivityModule();

  void deactivate();
  void activate();

  const std::shared_ptr<ActivityCollection>& collection() const { return collection_; }
  const std::shared_ptr<ActivityTrigger>& trigger() const { return trigger_; }

 private:
  std::shared_ptr<ActivityCollection> collection_;
  std::shared_ptr<ActivityTrigger> trigger_;
};

}  // namespace foundation
