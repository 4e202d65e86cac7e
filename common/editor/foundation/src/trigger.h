#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace foundation {

// A named source of notifications with a list of shared listeners, notified in order of their
// last registration. A listener is identified by its `name()`: registering one removes any
// listener of the same name first. No lock: a trigger belongs to the thread that drives it.
template <typename Listener>
class Trigger {
 public:
  explicit Trigger(std::string name) : name_(std::move(name)) {}
  virtual ~Trigger() = default;

  const std::string& name() const { return name_; }

  void addListener(std::shared_ptr<Listener> listener) {
    if (!listener) return;
    removeListener(listener);
    listeners_.push_back(std::move(listener));
  }

  // Removes the first listener whose name equals the given one's; nothing when none matches.
  void removeListener(const std::shared_ptr<Listener>& listener) {
    if (!listener) return;
    const std::string key = listener->name();
    auto it = std::find_if(listeners_.begin(), listeners_.end(),
                           [&](const auto& existing) { return existing->name() == key; });
    if (it != listeners_.end()) listeners_.erase(it);
  }

  const std::vector<std::shared_ptr<Listener>>& listeners() const { return listeners_; }

  // Calls `callback(listener)` for every listener in list order, over a copy of the list so a
  // callback may register or remove listeners.
  template <typename Callback>
  void notify(Callback&& callback) const {
    std::vector<std::shared_ptr<Listener>> snapshot = listeners_;
    for (const auto& listener : snapshot) callback(*listener);
  }

 private:
  std::string name_;
  std::vector<std::shared_ptr<Listener>> listeners_;
};

}  // namespace foundation
