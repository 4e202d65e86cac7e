#include "vexa/src/gpu/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <system_error>
#include <vector>

#include "vexa/src/gpu/task.h"

namespace vexa {
namespace {

// A task that records that it ran and, when given a gate, blocks until the gate opens.
class GateTask : public Task {
 public:
  explicit GateTask(std::shared_future<void> gate = {}) : gate_(std::move(gate)) {}
  std::atomic<bool> ran{false};
  std::promise<void> started;

 protected:
  void onExecute() override {
    ran = true;
    started.set_value();
    if (gate_.valid()) gate_.wait();
  }

 private:
  std::shared_future<void> gate_;
};

TEST(TaskPoolTest, ThreadsGrowOneAtATimeUpToTheLimit) {
  TaskPool pool(4);
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::vector<std::shared_ptr<GateTask>> tasks;
  for (int i = 0; i < 6; ++i) {
    tasks.push_back(std::make_shared<GateTask>(gate));
    ASSERT_TRUE(pool.pushTask(tasks.back(), 1));
  }
  for (int i = 0; i < 4; ++i) tasks[static_cast<size_t>(i)]->started.get_future().wait();
  EXPECT_EQ(pool.threadCount(), 4);
  EXPECT_FALSE(tasks[4]->ran);
  open.set_value();
  for (auto& task : tasks) EXPECT_TRUE(task->wait(0));
  EXPECT_LE(pool.threadCount(), 4);
}

TEST(TaskPoolTest, LowPriorityWaitsWhileTooManyTasksRun) {
  TaskPool pool(8);  // low-priority limit 6
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::vector<std::shared_ptr<GateTask>> running;
  for (int i = 0; i < 6; ++i) {
    running.push_back(std::make_shared<GateTask>(gate));
    ASSERT_TRUE(pool.pushTask(running.back(), 1));
  }
  for (auto& task : running) task->started.get_future().wait();
  auto low = std::make_shared<GateTask>();
  ASSERT_TRUE(pool.pushTask(low, 2));
  auto normal = std::make_shared<GateTask>();
  ASSERT_TRUE(pool.pushTask(normal, 1));
  normal->started.get_future().wait();
  while (normal->status() != Task::kFinished) std::this_thread::yield();
  EXPECT_EQ(low->status(), Task::kQueued);
  open.set_value();
  low->started.get_future().wait();
  EXPECT_TRUE(low->ran);
}

TEST(TaskPoolTest, ExitDrainsOrAbandonsAndClosesThePool) {
  for (bool abandon : {false, true}) {
    TaskPool pool(1);
    std::promise<void> open;
    std::shared_future<void> gate = open.get_future().share();
    auto blocker = std::make_shared<GateTask>(gate);
    ASSERT_TRUE(pool.pushTask(blocker, 1));
    blocker->started.get_future().wait();
    auto queued = std::make_shared<GateTask>();
    ASSERT_TRUE(pool.pushTask(queued, 0));
    // The blocker ends once exit has closed the pool and had time to set its course.
    std::thread opener([&] {
      while (pool.pushTask(std::make_shared<GateTask>(), 2)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      open.set_value();
    });
    pool.exit(abandon);
    opener.join();
    EXPECT_EQ(blocker->status(), Task::kFinished);
    EXPECT_EQ(queued->ran.load(), !abandon);
    EXPECT_EQ(queued.use_count(), 1);
    EXPECT_FALSE(pool.pushTask(std::make_shared<GateTask>(), 1));
    EXPECT_EQ(pool.threadCount(), 0);
  }
}

TEST(TaskPoolTest, ARefusedThreadIsNoNewThread) {
  std::atomic<int> started{0};
  TaskPool pool(4, [&](std::function<void()> body) {
    if (started++ >= 1)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    return std::thread(std::move(body));
  });
  std::vector<std::shared_ptr<GateTask>> tasks;
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(std::make_shared<GateTask>());
    ASSERT_TRUE(pool.pushTask(tasks.back(), 1));
  }
  for (auto& task : tasks) task->started.get_future().wait();
  EXPECT_EQ(pool.threadCount(), 1);

  TaskPool none(2, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  auto task = std::make_shared<GateTask>();
  EXPECT_FALSE(none.pushTask(task, 1));
  EXPECT_FALSE(task->ran);
}

TEST(TaskPoolTest, ExitGivesUpOnAWorkerThatDoesNotStop) {
  // Never deleted: its stuck worker still runs after exit returns.
  auto* pool = new TaskPool(1);
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  auto stuck = std::make_shared<GateTask>(gate);
  ASSERT_TRUE(pool->pushTask(stuck, 1));
  stuck->started.get_future().wait();
  ::testing::internal::CaptureStderr();
  pool->exit(true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "TaskPool::exit() 1 worker threads did not stop within 3 seconds; left running.\n");
  open.set_value();
  EXPECT_TRUE(stuck->wait(0));
}

TEST(TaskPoolTest, RunHandsTasksToTheProcessPool) {
  std::vector<std::shared_ptr<GateTask>> tasks;
  for (int i = 0; i < 32; ++i) {
    tasks.push_back(std::make_shared<GateTask>());
    Task::run(tasks.back(), i % 2 ? TaskPriority::Low : TaskPriority::Normal);
  }
  for (auto& task : tasks) {
    EXPECT_TRUE(task->wait(0));
    EXPECT_TRUE(task->ran);
  }
  EXPECT_GE(TaskPool::GetInstance()->maxThreads(), 1u);
}

}  // namespace
}  // namespace vexa
