#include "bridge/src/importer/async_handler_task_manager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "interaction/src/event_center.h"

namespace importer {
namespace {

// A task that runs on the pool until released and records its completion.
struct GatedTask : AsyncHandlerTask {
  std::atomic<bool>* open;
  std::vector<int>* completions;
  int id;
  std::function<void()> onComplete;
  GatedTask(std::atomic<bool>* gate, std::vector<int>* done, int n) : open(gate), completions(done), id(n) {}
  void onExecute() override {
    while (!open->load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  void complete() override {
    completions->push_back(id);
    if (onComplete) onComplete();
  }
};

bool waitFinished(const std::vector<std::shared_ptr<GatedTask>>& tasks) {
  for (int i = 0; i < 20000; ++i) {
    bool all = true;
    for (const auto& task : tasks) all = all && task->status() == vexa::Task::kFinished;
    if (all) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(250));
  }
  return false;
}

TEST(AsyncHandlerTaskManagerTest, FourRunAtOnceTheRestWaitAndFinishedOnesCompleteInSlotOrder) {
  auto manager = std::make_shared<AsyncHandlerTaskManager>();
  std::atomic<bool> open{false};
  std::vector<int> completions;
  std::vector<std::shared_ptr<GatedTask>> tasks;
  for (int i = 0; i < 5; ++i) {
    tasks.push_back(std::make_shared<GatedTask>(&open, &completions, i));
    manager->submit(tasks.back());
  }
  EXPECT_EQ(manager->runningCount(), 0u);  // nothing starts before a frame
  manager->tick();
  EXPECT_EQ(manager->runningCount(), 4u);
  EXPECT_EQ(manager->queuedCount(), 1u);
  manager->tick();  // still executing: slots unchanged
  EXPECT_TRUE(completions.empty());
  EXPECT_EQ(tasks[4]->status(), vexa::Task::kQueued);

  // A completion that submits a task: it starts in the same tick.
  auto follow = std::make_shared<GatedTask>(&open, &completions, 9);
  tasks[0]->onComplete = [&] { manager->submit(follow); };
  open = true;
  ASSERT_TRUE(waitFinished({tasks[0], tasks[1], tasks[2], tasks[3]}));
  manager->tick();
  EXPECT_EQ(completions, (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(manager->queuedCount(), 0u);
  EXPECT_EQ(manager->runningCount(), 2u);  // the fifth task and the follow-up
  ASSERT_TRUE(waitFinished({tasks[4], follow}));
  manager->tick();
  EXPECT_EQ(completions.size(), 6u);
  EXPECT_EQ(manager->runningCount(), 0u);
}

TEST(AsyncHandlerTaskManagerTest, TicksComeFromTheFrameEventAndStopWithTheManager) {
  auto events = std::make_shared<interaction::EventCenter>();
  events->setEnabled(true);
  auto manager = std::make_shared<AsyncHandlerTaskManager>();
  manager->init(events);
  std::atomic<bool> open{true};
  std::vector<int> completions;
  auto task = std::make_shared<GatedTask>(&open, &completions, 1);
  manager->submit(task);
  EXPECT_EQ(task->status(), vexa::Task::kQueued);
  events->publish(std::make_shared<interaction::PreBuildAndPaintEvent>());
  ASSERT_TRUE(waitFinished({task}));
  events->publish(std::make_shared<interaction::PreBuildAndPaintEvent>());
  EXPECT_EQ(completions, std::vector<int>{1});
  manager.reset();
  events->publish(std::make_shared<interaction::PreBuildAndPaintEvent>());  // handler sees no manager
}

}  // namespace
}  // namespace importer
