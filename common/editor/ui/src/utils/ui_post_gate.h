#pragma once

#include <functional>

namespace ui {

// The single entry point through which change listeners hand follow-up work to the UI channel.
// The task has run, on the calling thread, tagged UI and under a tree read lock, when post
// returns. Callable from any thread.
class UiPostGate {
 public:
  static UiPostGate& instance();

  // An empty task is ignored.
  void post(std::function<void()>&& task);

 private:
  UiPostGate() = default;
};

}  // namespace ui
