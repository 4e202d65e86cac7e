#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace ui {

// Appends the listener unless the same object is already in the list.
template <typename Listener>
void addListenerOnce(std::vector<std::shared_ptr<Listener>>& list,
                     const std::shared_ptr<Listener>& listener) {
  for (const auto& entry : list)
    if (entry.get() == listener.get()) return;
  list.push_back(listener);
}

// Removes every entry holding the listener's object, keeping the order of the others.
template <typename Listener>
void removeListenerAll(std::vector<std::shared_ptr<Listener>>& list,
                       const std::shared_ptr<Listener>& listener) {
  list.erase(
      std::remove_if(list.begin(), list.end(),
                     [&](const std::shared_ptr<Listener>& entry) { return entry.get() == listener.get(); }),
      list.end());
}

}  // namespace ui
