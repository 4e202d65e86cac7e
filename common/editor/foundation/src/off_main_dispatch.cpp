#include "foundation/src/off_main_dispatch.h"

#include <utility>

namespace foundation {

bool shouldPostOffMain(ThreadChannel thread, TaskChannel taskChannel, bool multiThreaded) {
  return thread != ThreadChannel::MainQueue && taskChannel != TaskChannel::MainQueue &&
         taskChannel != TaskChannel::MainQueueAsync && multiThreaded;
}

void dispatch_off_main(std::function<void()> callback) {
  if (!callback) return;
  if (shouldPostOffMain(CurrentThreadChannel(), CurrentTaskChannel(), IsMultiThreaded())) {
    Post(TaskChannel::MainQueueAsync, std::move(callback));
    return;
  }
  std::function<void()> local = std::move(callback);
  local();
}

}  // namespace foundation
