#include "foundation/src/thread_pool.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "dataproc/src/tree/tree_rw_lock.h"
#include "foundation/src/task_hooks.h"
#include "log_capture.h"

namespace foundation {
namespace {

using testing::LogCapture;

struct Observed {
  std::thread::id thread;
  TaskChannel channel;
  int readDepth;
  ThreadChannel identity;
};

Observed observe() {
  return {std::this_thread::get_id(), CurrentTaskChannel(), dataproc::TreeLock::readDepth(),
          CurrentThreadChannel()};
}

bool underReadLock(uint8_t channel) {
  return channel == 0 || channel == 2 || channel == 5 || channel == 6;
}

using Router = std::function<void(TaskChannel, TaskFunction)>;

// Routes one task on every channel 0-8 and checks where and how it ran.
void checkRouting(const Router& route, const char* name) {
  SCOPED_TRACE(name);
  for (uint8_t c = 0; c <= 8; ++c) {
    SCOPED_TRACE(int(c));
    std::promise<Observed> seen;
    auto future = seen.get_future();
    route(static_cast<TaskChannel>(c), [&] { seen.set_value(observe()); });
    if (c == 4) {
      Observed o = future.get();
      EXPECT_NE(o.thread, std::this_thread::get_id());
      EXPECT_EQ(o.identity, ThreadChannel::ComputeWorker);
      EXPECT_EQ(o.channel, TaskChannel::Compute);
      EXPECT_EQ(o.readDepth, 0);
      continue;
    }
    // Every other channel has run before the routing call returned.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    Observed o = future.get();
    EXPECT_EQ(o.thread, std::this_thread::get_id());
    EXPECT_EQ(o.identity, ThreadChannel::None);
    EXPECT_EQ(static_cast<uint8_t>(o.channel), c);
    EXPECT_EQ(o.readDepth, underReadLock(c) ? 1 : 0);
  }
  EXPECT_EQ(CurrentTaskChannel(), TaskChannel::Caller);
}

TEST(ThreadPoolTest, ChannelsRunWhereTheyBelong) {
  SetEnterRouting(true);
  EXPECT_TRUE(IsEnterRoutingOn());
  EXPECT_TRUE(OnMainThread());
  EXPECT_FALSE(IsMultiThreaded());
  checkRouting([](TaskChannel c, TaskFunction t) { Enter(c, std::move(t), 0); }, "Enter");
  checkRouting([](TaskChannel c, TaskFunction t) { Post(c, std::move(t)); }, "Post");
  checkRouting([](TaskChannel c, TaskFunction t) { TaskManager::submit(c, std::move(t), 0); }, "submit");
  std::async(std::launch::async, [] { EXPECT_FALSE(OnMainThread()); }).get();
}

TEST(ThreadPoolTest, RoutingOffRunsEverythingHere) {
  SetEnterRouting(false);
  std::thread::id ran;
  TaskChannel channel = TaskChannel::Caller;
  Enter(
      TaskChannel::Compute,
      [&] {
        ran = std::this_thread::get_id();
        channel = CurrentTaskChannel();
      },
      0);
  EXPECT_EQ(ran, std::this_thread::get_id());
  EXPECT_EQ(channel, TaskChannel::Compute);
}

TEST(ThreadPoolTest, RunOnChannelMapsThreadChannels) {
  const std::pair<uint8_t, TaskChannel> table[] = {
      {0, TaskChannel::Caller},  {1, TaskChannel::MainQueue}, {2, TaskChannel::Caller},
      {3, TaskChannel::Compute}, {4, TaskChannel::UI},        {5, TaskChannel::AuxQueue},
      {6, TaskChannel::Caller},  {9, TaskChannel::Caller},
  };
  for (auto [in, out] : table) {
    Observed o{};
    RunOnChannel(static_cast<ThreadChannel>(in), [&] { o = observe(); });
    EXPECT_EQ(o.thread, std::this_thread::get_id()) << int(in);
    EXPECT_EQ(o.channel, out) << int(in);
  }
  EXPECT_THROW(RunOnChannel(ThreadChannel::None, nullptr), std::bad_function_call);
  EXPECT_THROW(RunOnChannel(ThreadChannel::None, [] { throw std::runtime_error("x"); }), std::runtime_error);
}

TEST(ThreadPoolTest, ChannelIsRestoredWhenATaskThrows) {
  Post(TaskChannel::MainQueue, [] {
    EXPECT_THROW(Post(TaskChannel::MainQueueAsync,
                      [] {
                        EXPECT_EQ(CurrentTaskChannel(), TaskChannel::MainQueueAsync);
                        throw std::runtime_error("boom");
                      }),
                 std::runtime_error);
    EXPECT_EQ(CurrentTaskChannel(), TaskChannel::MainQueue);
    EXPECT_EQ(dataproc::TreeLock::readDepth(), 0);
  });
  EXPECT_EQ(CurrentTaskChannel(), TaskChannel::Caller);
}

TEST(ThreadPoolTest, EmptyTasksAreIgnored) {
  SetEnterRouting(true);
  dataproc::TreeReadLock lock;  // Enter(UI) with an empty task skips the lock checks
  Enter(TaskChannel::UI, nullptr, 0);
  Post(TaskChannel::Compute, nullptr);
  TaskManager::submit(TaskChannel::Compute, nullptr, 0);
  PostToMain(nullptr);
  EXPECT_FALSE(TryPostToParkedMain([] {}));
  DrainMainThreadTasks();
}

TEST(ThreadPoolTest, ComputeTaskSubmittedFromAWorkerRunsOnThatWorker) {
  SetEnterRouting(true);
  std::promise<bool> result;
  Enter(
      TaskChannel::Compute,
      [&] {
        std::thread::id outer = std::this_thread::get_id();
        bool inner = false;
        Enter(
            TaskChannel::Compute, [&] { inner = std::this_thread::get_id() == outer; }, 0);
        result.set_value(inner);
      },
      0);
  EXPECT_TRUE(result.get_future().get());
}

TEST(ThreadPoolTest, WaitIdle) {
  SetEnterRouting(true);
  for (uint8_t c = 0; c <= 7; ++c) {
    if (c != 4) {
      EXPECT_TRUE(WaitIdle(static_cast<TaskChannel>(c), 0));
    }
  }
  std::atomic<int> done{0};
  for (int i = 0; i < 100; ++i) Post(TaskChannel::Compute, [&] { ++done; });
  EXPECT_TRUE(WaitIdle(TaskChannel::Compute, 60000));
  EXPECT_EQ(done, 100);
}

TEST(ThreadPoolTest, PostToMainForwarderIsInstalledByRouting) {
  SetEnterRouting(true);
  TaskChannel seen = TaskChannel::Caller;
  dataproc::post_to_main([&] { seen = CurrentTaskChannel(); });
  EXPECT_EQ(seen, TaskChannel::MainThread);
}

TEST(ThreadPoolTest, EnterRoutingLogLine) {
  LogCapture capture;
  SetEnterRouting(true);
  SetEnterRouting(true);
  EXPECT_EQ(capture.count("TaskManager: EnterRouting on"), 2);
  EXPECT_EQ(capture.lineOf("TaskManager: EnterRouting on"), 890);
}

TEST(ThreadPoolTest, ComputePoolCreationIsLoggedOnce) {
  // Re-run in a fresh process: a forked child would lack the pool's worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A fresh process, so that this is the first compute submission.
  EXPECT_EXIT(
      {
        LogCapture capture;
        SetEnterRouting(true);
        Post(TaskChannel::Read, [] {});
        Post(TaskChannel::Compute, [] {});
        Post(TaskChannel::Compute, [] {});
        WaitIdle(TaskChannel::Compute, 60000);
        std::string expected = "TaskManager: created compute pool workers=" +
                               std::to_string(std::max<unsigned>(std::thread::hardware_concurrency(), 2) - 1);
        bool ok = capture.count(expected) == 1 && capture.lineOf(expected) == 1261 &&
                  !capture.containsSubstring("created read");
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// Per thread, so that tasks running on compute workers meanwhile do not count.
thread_local int gCaptures = 0, gEnters = 0, gLeaves = 0;
void captureHook(TaskHookContext* out) {
  ++gCaptures;
  *out = std::make_shared<int>(7);
}
void enterHook(const TaskHookContext* context) {
  if (context && *context && *static_cast<int*>(context->get()) == 7) ++gEnters;
}
void leaveHook() {
  ++gLeaves;
}
void otherHook() {
  ADD_FAILURE() << "second installation must be ignored";
}

TEST(ThreadPoolTest, TaskHooksWrapEveryTask) {
  InstallTaskHooks(captureHook, enterHook, leaveHook);
  InstallTaskHooks(nullptr, nullptr, otherHook);
  int before = gLeaves;
  int capturesBefore = gCaptures, entersBefore = gEnters;
  Post(TaskChannel::MainQueue, [] {});
  EXPECT_THROW(Post(TaskChannel::UI, [] { throw std::logic_error("x"); }), std::logic_error);
  EXPECT_EQ(gLeaves - before, 2);
  EXPECT_EQ(gCaptures - capturesBefore, 2);
  EXPECT_EQ(gEnters - entersBefore, 2);
}

TEST(ThreadPoolDeathTest, EnterUiRefusesWhileTreeOrViewLockHeld) {
  // Re-run in a fresh process: a forked child would lack the pool's worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        dataproc::TreeReadLock lock;
        Enter(
            TaskChannel::UI, [] {}, 0);
      },
      "thread_pool.cpp:910\\] Enter\\(UI\\) started while this thread holds the tree lock");
  EXPECT_DEATH(
      {
        dataproc::TreeWriteLock lock;
        Enter(
            TaskChannel::UI, [] {}, 0);
      },
      "holds the tree lock");
  EXPECT_DEATH(
      {
        SetViewStructureLockQuery([] { return true; });
        Enter(
            TaskChannel::UI, [] {}, 0);
      },
      "thread_pool.cpp:913\\] Enter\\(UI\\) started while this thread holds the view structure "
      "lock");
  // Post does not check.
  dataproc::TreeReadLock lock;
  int ran = 0;
  Post(TaskChannel::UI, [&] { ++ran; });
  EXPECT_EQ(ran, 1);
}

TEST(ThreadPoolDeathTest, ExitDoesNotHangOnABlockedComputeTask) {
  // Re-run in a fresh process: a forked child would lack the pool's worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        SetEnterRouting(true);
        std::promise<void> started;
        Post(TaskChannel::Compute, [&] {
          started.set_value();
          std::promise<void> never;
          never.get_future().wait();
        });
        Post(TaskChannel::Compute, [] {});
        started.get_future().wait();
        std::exit(3);
      },
      ::testing::ExitedWithCode(3), "WorkerPool: shutdown timed out");
}

}  // namespace
}  // namespace foundation
