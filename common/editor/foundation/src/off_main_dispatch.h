#pragma once

#include <cstdint>
#include <functional>

#include "foundation/src/thread_pool.h"

namespace foundation {

// True when a callback handed over on a thread with these facts goes to the pool queue: the
// thread is not the main queue, its task channel is neither MainQueue nor MainQueueAsync, and the
// task manager runs worker threads.
bool shouldPostOffMain(ThreadChannel thread, TaskChannel taskChannel, bool multiThreaded);

// Runs the callback later on the MainQueueAsync pool queue when the calling thread allows it,
// at once on the calling thread otherwise. An empty callback is dropped.
void dispatch_off_main(std::function<void()> callback);

}  // namespace foundation
