#pragma once

#include <memory>
#include <vector>

#include "entity/src/utils/node_id.h"

namespace foundation {

struct Mode;
struct StageScope;

// A listener of the editor context: page, mode and stage scope changes, each with the old and new
// value. Every operation does nothing unless overridden.
class ContextListener {
 public:
  virtual ~ContextListener() = default;
  virtual void onPageChanged(const entity::NodeIdPtr& /*oldPage*/, const entity::NodeIdPtr& /*newPage*/) {}
  virtual void onModeChanged(const Mode& /*oldMode*/, const Mode& /*newMode*/) {}
  virtual void onStageScopeChanged(const StageScope& /*oldScope*/, const StageScope& /*newScope*/) {}
};

// The hub of context observers: broadcasts reach every observer in registration order. Used on
// the engine's main thread only; an observer must not change the list while it is notified.
class ContextTrigger {
 public:
  // An empty pointer is never added.
  void addObserver(std::shared_ptr<ContextListener> observer) {
    if (observer) observers_.push_back(std::move(observer));
  }
  const std::vector<std::shared_ptr<ContextListener>>& observers() const { return observers_; }

  void notifyPageChanged(const entity::NodeIdPtr& oldPage, const entity::NodeIdPtr& newPage) const {
    for (const auto& observer : observers_) observer->onPageChanged(oldPage, newPage);
  }
  void notifyModeChanged(const Mode& oldMode, const Mode& newMode) const {
    for (const auto& observer : observers_) observer->onModeChanged(oldMode, newMode);
  }
  void notifyStageScopeChanged(const StageScope& oldScope, const StageScope& newScope) const {
    for (const auto& observer : observers_) observer->onStageScopeChanged(oldScope, newScope);
  }

 private:
  std::vector<std::shared_ptr<ContextListener>> observers_;
};

}  // namespace foundation
