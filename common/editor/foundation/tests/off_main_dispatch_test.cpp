// Handing a callback off the main queue: which thread facts post it, and that with the task
// manager as it runs here (no worker threads) every callback runs at once, exactly once, and is
// released before the call returns.
#include "foundation/src/off_main_dispatch.h"

#include <gtest/gtest.h>

#include <memory>

namespace foundation {
namespace {

TEST(OffMainDispatch, PostsOnlyFromAnOrdinaryThreadOfAMultiThreadedManager) {
  struct Case {
    ThreadChannel thread;
    TaskChannel task;
    bool multi;
    bool posted;
  };
  const Case cases[] = {
      {ThreadChannel::None, TaskChannel::Caller, true, true},
      {ThreadChannel::ComputeWorker, TaskChannel::Compute, true, true},
      {ThreadChannel::AuxQueue, TaskChannel::AuxQueue, true, true},
      {ThreadChannel::MainQueue, TaskChannel::Caller, true, false},
      {ThreadChannel::None, TaskChannel::MainQueue, true, false},
      {ThreadChannel::None, TaskChannel::MainQueueAsync, true, false},
      {ThreadChannel::None, TaskChannel::Caller, false, false},
      {ThreadChannel::ComputeWorker, TaskChannel::Compute, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shouldPostOffMain(c.thread, c.task, c.multi), c.posted)
        << static_cast<int>(c.thread) << " " << static_cast<int>(c.task) << " " << c.multi;
  }
}

TEST(OffMainDispatch, RunsInlineOnceAndReleasesTheCallback) {
  ASSERT_FALSE(IsMultiThreaded());
  auto held = std::make_shared<int>(0);
  int calls = 0;
  dispatch_off_main([held, &calls] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(held.use_count(), 1);  // the callback and its capture are gone
  // From inside a main-queue task too.
  Post(TaskChannel::MainQueue, [&] { dispatch_off_main([&calls] { ++calls; }); });
  EXPECT_EQ(calls, 2);
  // An empty callback is neither posted nor called.
  dispatch_off_main(std::function<void()>());
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace foundation
