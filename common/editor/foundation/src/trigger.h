#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace foundation {

// A named source of notifications with a list of shared listeners, notified in order of their
// last registration. A listener is identified by its `name()`: registering one removes any
// listener of the same name first. Listeners may be added, removed and notified from any thread:
// the list is guarded by a mutex that is never held while a listener is notified, so a listener
// may register or remove listeners (itself included) from its callback. Registered listeners are
// asked for their `name()` under the mutex, so a name must not call back into the trigger.
template <typename Listener>
class Trigger {
 public:
  explicit Trigger(std::string name) : name_(std::move(name)) {}
  virtual ~Trigger() = default;
  Trigger(const Trigger&) = delete;
  Trigger& operator=(const Trigger&) = delete;

  const std::string& name() const { return name_; }

  void addListener(std::shared_ptr<Listener> listener) {
    if (!listener) return;
    const std::string key = listener->name();
    std::shared_ptr<Listener> replaced;
    std::lock_guard lock(mutex_);
    replaced = eraseNamed(key);
    listeners_.push_back(std::move(listener));
  }

  // Removes the first listener whose name equals the given one's; nothing when none matches.
  void removeListener(const std::shared_ptr<Listener>& listener) {
    if (!listener) return;
    const std::string key = listener->name();
    std::shared_ptr<Listener> removed;
    std::lock_guard lock(mutex_);
    removed = eraseNamed(key);
  }

  // Calls every listener's nodes-and-flag operation, then (the other broadcast) its flag
  // operation, in list order, with the arguments unchanged.
  template <typename Nodes>
  void notifyListenersNodesFlag(const Nodes& nodes, int flag) const {
    notify([&](Listener& listener) { listener.onNodesFlag(nodes, flag); });
  }
  void notifyListenersFlag(int flag) const {
    notify([&](Listener& listener) { listener.onFlag(flag); });
  }

  // A snapshot of the list in notification order.
  std::vector<std::shared_ptr<Listener>> listeners() const {
    std::lock_guard lock(mutex_);
    return listeners_;
  }

  // Calls `callback(listener)` for every listener in list order, over a snapshot taken under the
  // lock, so a callback may register or remove listeners.
  template <typename Callback>
  void notify(Callback&& callback) const {
    for (const auto& listener : listeners()) callback(*listener);
  }

 private:
  // The erased listener is handed back so that it is released after the lock.
  std::shared_ptr<Listener> eraseNamed(const std::string& key) {
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const auto& existing) { return existing->name() == key; });
    if (it == listeners_.end()) return nullptr;
    std::shared_ptr<Listener> erased = std::move(*it);
    listeners_.erase(it);
    return erased;
  }

  std::string name_;
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<Listener>> listeners_;
};

// The base of the editor's triggers: a named listener list. A listener has a `name()` and a
// `callback(argument)`; adding one replaces any listener of the same name and puts the new one
// last, so a list holds at most one listener per name.
template <typename Listener>
class ObserverList : public Trigger<Listener> {
 public:
  using Trigger<Listener>::Trigger;

  // Calls every listener's callback with `argument`, in list order.
  template <typename Argument>
  void notifyAll(const Argument& argument) const {
    this->notify([&](Listener& listener) { listener.callback(argument); });
  }
};

}  // namespace foundation
