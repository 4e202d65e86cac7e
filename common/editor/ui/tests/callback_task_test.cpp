#include "ui/src/tasks/callback_task.h"

#include <gtest/gtest.h>

#include <memory>

namespace ui {
namespace {

struct Result {
  int width;
  int height;
};

class DecodeTask : public CallbackTask<Result> {
 public:
  using CallbackTask::CallbackTask;
  void perform() override { ++performed; }
  Result makeResult() override {
    ++made;
    return {performed * 10, 2};
  }
  int performed = 0;
  int made = 0;
};

class DefaultResultTask : public CallbackTask<Result> {
 public:
  using CallbackTask::CallbackTask;
  void perform() override {}
};

TEST(CallbackTaskTest, FinishHandsTheResultToTheCallback) {
  Result got{-1, -1};
  auto task = std::make_shared<DecodeTask>([&](const Result& r) { got = r; }, nullptr);
  EXPECT_EQ(task->kind(), 1);
  task->execute();  // the task runner performs it
  task->execute();  // once only
  task->finish();
  EXPECT_EQ(task->performed, 1);
  EXPECT_EQ(got.width, 10);

  DefaultResultTask zero([&](const Result& r) { got = r; }, nullptr);
  zero.finish();
  EXPECT_EQ(got.width, 0);
  EXPECT_EQ(got.height, 0);
}

TEST(CallbackTaskTest, FinishWithoutResultCallbackMakesNoResult) {
  DecodeTask task(nullptr, nullptr);
  task.finish();
  EXPECT_EQ(task.made, 0);
}

TEST(CallbackTaskTest, CancelFiresOnce) {
  int cancels = 0;
  DecodeTask task(nullptr, [&] { ++cancels; });
  task.cancel();
  task.cancel();
  EXPECT_TRUE(task.cancelled());
  EXPECT_EQ(cancels, 1);

  DecodeTask silent(nullptr, nullptr);
  silent.cancel();  // only the flag
  EXPECT_TRUE(silent.cancelled());

  // Cancelled as a graphics task before it started: never performed, cancel callback once.
  auto queued = std::make_shared<DecodeTask>(nullptr, [&] { ++cancels; });
  std::shared_ptr<vexa::Task> asTask = queued;
  asTask->cancel();
  asTask->execute();
  queued->cancel();
  EXPECT_EQ(queued->performed, 0);
  EXPECT_TRUE(queued->cancelled());
  EXPECT_EQ(cancels, 2);
}

TEST(CallbackTaskTest, SetCancelCallbackReplacesTheSlot) {
  int first = 0, second = 0;
  DecodeTask task(nullptr, [&] { ++first; });
  setCancelCallback(task, [&] { ++second; });
  task.cancel();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

}  // namespace
}  // namespace ui
