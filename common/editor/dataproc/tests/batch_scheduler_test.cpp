#include "dataproc/src/collab/batch_scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataproc/tests/support/collab_fixture.h"

namespace dataproc {
namespace {

// A scheduler over ints that writes what happens into a log.
struct ScheduledRun {
  BatchScheduler<int> scheduler;
  std::shared_ptr<testing::ManualPoster> poster = std::make_shared<testing::ManualPoster>();
  std::vector<std::string> log;
  bool cancelAt2 = false;

  void schedule(std::vector<int> batches) {
    scheduler.schedule(
        std::move(batches),
        [this](const int& batch, uint64_t index, uint64_t total) {
          log.push_back("apply " + std::to_string(batch) + " " + std::to_string(index) + "/" +
                        std::to_string(total));
        },
        [this]() { return cancelAt2 && log.size() == 2; }, [this]() { log.push_back("abort"); },
        [this]() { log.push_back("complete"); });
  }
};

TEST(BatchScheduler, RunsSynchronouslyOrOneBatchPerTick) {
  struct Case {
    const char* name;
    bool poster;
    std::vector<int> batches;
    std::vector<std::string> inSchedule;  // what happens inside schedule
    size_t ticks;                         // posted ticks that do work
  } cases[] = {
      {"no batches", true, {}, {"complete"}, 0},
      {"one batch with a poster", true, {7}, {"apply 7 0/1", "complete"}, 0},
      {"no poster", false, {1, 2, 3}, {"apply 1 0/3", "apply 2 1/3", "apply 3 2/3", "complete"}, 0},
      {"stepped", true, {1, 2, 3}, {"apply 1 0/3"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScheduledRun run;
    if (c.poster) run.scheduler.setTaskPoster(run.poster);
    run.schedule(c.batches);
    EXPECT_EQ(run.log, c.inSchedule);
    size_t ticks = 0;
    while (run.poster->runOne()) ++ticks;
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_FALSE(run.scheduler.isRunning());
    if (std::string(c.name) == "stepped") {
      // The completion comes in the tick that applies the last batch.
      EXPECT_EQ(run.log, (std::vector<std::string>{"apply 1 0/3", "apply 2 1/3", "apply 3 2/3", "complete"}));
    }
  }
}

TEST(BatchScheduler, CancellationQueryAbortsOnce) {
  for (bool stepped : {false, true}) {
    SCOPED_TRACE(stepped);
    ScheduledRun run;
    run.cancelAt2 = true;
    if (stepped) run.scheduler.setTaskPoster(run.poster);
    run.schedule({1, 2, 3, 4});
    while (run.poster->runOne()) {
    }
    EXPECT_EQ(run.log, (std::vector<std::string>{"apply 1 0/4", "apply 2 1/4", "abort"}));
  }
}

TEST(BatchScheduler, RescheduleCancelAndFlushSilenceEarlierWork) {
  ScheduledRun run;
  run.scheduler.setTaskPoster(run.poster);
  run.schedule({1, 2, 3});
  // The tick posted for the first run may still fire: it does nothing.
  auto stale = run.poster->queue.back();
  run.schedule({8, 9});
  stale->fn();
  EXPECT_EQ(run.log, (std::vector<std::string>{"apply 1 0/3", "apply 8 0/2"}));

  // Flush applies the rest at once and calls neither callback.
  run.scheduler.flush();
  EXPECT_EQ(run.log.back(), "apply 9 1/2");
  EXPECT_FALSE(run.scheduler.isRunning());
  while (run.poster->runOne()) {
  }
  EXPECT_EQ(run.log.size(), 3u);

  run.schedule({4, 5});
  run.scheduler.cancelPending();
  while (run.poster->runOne()) {
  }
  EXPECT_EQ(run.log.back(), "apply 4 0/2");

  // A tick that outlives the scheduler finds it gone.
  std::function<void()> orphan;
  {
    ScheduledRun gone;
    gone.scheduler.setTaskPoster(gone.poster);
    gone.schedule({1, 2});
    orphan = gone.poster->queue.back()->fn;
  }
  orphan();
}

TEST(BatchScheduler, CallbackMayScheduleANewRun) {
  BatchScheduler<int> scheduler;
  std::vector<int> applied;
  int rounds = 0;
  std::function<void()> again = [&]() {
    if (++rounds < 3)
      scheduler.schedule(
          {rounds * 10}, [&](const int& b, uint64_t, uint64_t) { applied.push_back(b); }, nullptr, nullptr,
          again);
  };
  scheduler.schedule(
      {0}, [&](const int& b, uint64_t, uint64_t) { applied.push_back(b); }, nullptr, nullptr, again);
  EXPECT_EQ(applied, (std::vector<int>{0, 10, 20}));
}

}  // namespace
}  // namespace dataproc
