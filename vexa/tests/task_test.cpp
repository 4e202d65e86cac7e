#include "vexa/src/gpu/task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vexa {
namespace {

class CountingTask : public Task {
 public:
  std::atomic<int> executed{0};
  std::atomic<int> cancelled{0};
  std::thread::id ranOn;
  std::shared_future<void> release;  // when set, onExecute waits for it
  std::promise<void> started;

 protected:
  void onExecute() override {
    ranOn = std::this_thread::get_id();
    ++executed;
    started.set_value();
    if (release.valid()) release.wait();
  }
  void onCancel() override { ++cancelled; }
};

TEST(TaskTest, WaitRunsAnUnstartedTaskHere) {
  auto task = std::make_shared<CountingTask>();
  EXPECT_EQ(task->status(), Task::kQueued);
  EXPECT_TRUE(task->wait(0));
  EXPECT_EQ(task->ranOn, std::this_thread::get_id());
  EXPECT_EQ(task->status(), Task::kFinished);
  task->execute();
  task->cancel();  // finished: nothing
  EXPECT_EQ(task->executed, 1);
  EXPECT_EQ(task->cancelled, 0);
}

TEST(TaskTest, WaitWithALimitOnAnExecutingTask) {
  auto task = std::make_shared<CountingTask>();
  std::promise<void> gate;
  task->release = gate.get_future().share();
  auto worker = std::async(std::launch::async, [task] { task->execute(); });
  task->started.get_future().wait();
  EXPECT_FALSE(task->wait(1));
  task->cancel();  // executing: nothing
  EXPECT_EQ(task->cancelled, 0);
  gate.set_value();
  EXPECT_TRUE(task->wait(0));
  worker.get();
  EXPECT_EQ(task->executed, 1);
}

TEST(TaskTest, CancelledTaskNeverRuns) {
  auto task = std::make_shared<CountingTask>();
  task->cancel();
  task->cancel();
  EXPECT_EQ(task->cancelled, 1);
  EXPECT_EQ(task->status(), Task::kCancelled);
  EXPECT_TRUE(task->wait(5));
  task->execute();
  EXPECT_EQ(task->executed, 0);
}

}  // namespace
}  // namespace vexa
