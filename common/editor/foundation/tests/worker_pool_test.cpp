#include "foundation/src/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "foundation/src/bound_task_p.h"
#include "log_capture.h"

namespace foundation {
namespace {

std::unique_ptr<BoundTask> task(TaskFunction f) {
  return std::make_unique<BoundTask>(4, std::move(f));
}

// A gate that tasks can wait on; shared so a task left behind never sees it freed.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
};

TEST(WorkerPoolTest, HigherPriorityRunsFirst) {
  WorkerPool pool(1);
  auto gate = std::make_shared<Gate>();
  std::promise<void> busy;
  pool.push(task([&, gate] {
              busy.set_value();
              gate->opened.wait();
            }),
            0);
  busy.get_future().wait();  // the only worker is now busy
  std::mutex mutex;
  std::vector<int> order;
  for (int p : {0, -64, 64}) {
    pool.push(task([&, p] {
                std::lock_guard lock(mutex);
                order.push_back(p);
              }),
              static_cast<int8_t>(p));
  }
  gate->open.set_value();
  ASSERT_TRUE(pool.waitIdle(60000));
  EXPECT_EQ(order, (std::vector<int>{64, 0, -64}));
}

TEST(WorkerPoolTest, IdleWaits) {
  WorkerPool pool(3);
  EXPECT_TRUE(pool.waitIdle(60000));  // every worker reaches its first wait

  auto gate = std::make_shared<Gate>();
  std::promise<void> running;
  pool.push(task([&, gate] {
              running.set_value();
              gate->opened.wait();
            }),
            0);
  running.get_future().wait();
  EXPECT_FALSE(pool.waitIdle(0));
  EXPECT_FALSE(pool.waitIdle(20));
  gate->open.set_value();
  EXPECT_TRUE(pool.waitIdle(60000));
}

TEST(WorkerPoolTest, ThrowingTaskIsLoggedAndPoolKeepsWorking) {
  testing::LogCapture capture;
  WorkerPool pool(1);
  pool.push(task([] { throw std::runtime_error("broken input"); }), 0);
  pool.push(task([] { throw 42; }), 0);
  std::atomic<bool> next{false};
  pool.push(task([&] { next = true; }), -1);
  ASSERT_TRUE(pool.waitIdle(60000));
  EXPECT_TRUE(next);
  EXPECT_TRUE(capture.containsSubstring("threw: broken input"));
  EXPECT_TRUE(capture.containsSubstring("threw a non-standard exception"));
}

TEST(WorkerPoolTest, DestructionRunsQueuedTasks) {
  std::atomic<int> done{0};
  {
    WorkerPool pool(2);
    for (int i = 0; i < 200; ++i) {
      pool.push(task([&] {
                  std::this_thread::sleep_for(std::chrono::microseconds(50));
                  ++done;
                }),
                static_cast<int8_t>(i % 3));
    }
  }
  EXPECT_EQ(done, 200);
}

TEST(WorkerPoolTest, DestructionGivesUpOnAStuckTask) {
  testing::LogCapture capture;
  auto gate = std::make_shared<Gate>();
  auto ranAfter = std::make_shared<std::atomic<bool>>(false);
  {
    WorkerPool pool(1, std::chrono::milliseconds(50));
    std::promise<void> started;
    pool.push(task([&started, gate] {
                started.set_value();
                gate->opened.wait();
              }),
              0);
    pool.push(task([ranAfter] { *ranAfter = true; }), 0);
    started.get_future().wait();
  }                         // returns after the timeout instead of hanging
  EXPECT_FALSE(*ranAfter);  // queued behind the stuck task: dropped
  EXPECT_TRUE(capture.containsSubstring("WorkerPool: shutdown timed out after 50 ms; 1 queued"));
  gate->open.set_value();  // lets the left-behind worker end
}

TEST(WorkerPoolTest, WorkersKnowTheirPool) {
  WorkerPool pool(2);
  EXPECT_FALSE(pool.isCurrentThreadWorker());
  std::promise<bool> inside;
  pool.push(task([&] { inside.set_value(pool.isCurrentThreadWorker()); }), 0);
  EXPECT_TRUE(inside.get_future().get());
  EXPECT_EQ(pool.workerCount(), 2);
  EXPECT_EQ(WorkerPool(0).workerCount(), 1);
}

}  // namespace
}  // namespace foundation
