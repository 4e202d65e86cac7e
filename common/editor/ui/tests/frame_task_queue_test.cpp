// The frame task queue: generations (explicit, invalidated before and during a drain), thinning of
// coalescible work, and the bounded plain flush.
#include "ui/src/frame/frame_task_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace tovra {
namespace {

struct QueueTest : ::testing::Test {
  FrameTaskQueue& queue = FrameTaskQueue::instance();
  std::string log;
  void SetUp() override { queue.invalidate(); }
  void TearDown() override { queue.invalidate(); }
  FrameTaskQueue::Task note(std::string text) {
    return [this, text] { log += text; };
  }
};

TEST_F(QueueTest, GenerationsDecideWhatRuns) {
  const uint64_t current = queue.generation();
  queue.post(note("a"), current);
  queue.post(note("x"), current + 1);  // a generation that is not current queues nothing
  queue.post(note("y"), current - 1);
  queue.post({});  // an empty task queues nothing
  EXPECT_EQ(queue.pending(), 1u);
  EXPECT_EQ(queue.drain(), 1u);
  EXPECT_EQ(log, "a");

  // A task of the batch that invalidates makes the rest of the batch inert.
  log.clear();
  queue.post(note("b"));
  queue.post([this] { queue.invalidate(); });
  queue.post(note("c"));
  EXPECT_EQ(queue.drain(), 2u);
  EXPECT_EQ(log, "b");
  EXPECT_EQ(queue.pending(), 0u);

  // Invalidating drops pending work of both kinds.
  queue.post(note("d"));
  queue.postCoalescible(note("e"), true);
  const uint64_t next = queue.invalidate();
  EXPECT_EQ(next, queue.generation());
  EXPECT_EQ(queue.pending(), 0u);
}

TEST_F(QueueTest, CoalescibleWorkIsThinnedAfterPlainWork) {
  struct Case {
    const char* posts;  // p plain, d droppable coalescible, k must-keep coalescible
    const char* ran;
  };
  const Case cases[] = {
      {"ddddd", "04"},        // only the first and the last droppable item
      {"dd", "01"},           // within the limit everything runs
      {"dkpdkdp", "260145"},  // plain first, then kept coalescible items in order
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.posts);
    log.clear();
    std::string posts = c.posts;
    for (size_t i = 0; i < posts.size(); ++i) {
      auto task = note(std::to_string(i));
      if (posts[i] == 'p')
        queue.post(task);
      else
        queue.postCoalescible(task, posts[i] == 'k');
    }
    queue.drain();
    EXPECT_EQ(log, c.ran);
  }
}

TEST_F(QueueTest, FlushPlainLeavesCoalescibleWorkAndStopsAfterEightPasses) {
  int runs = 0;
  std::function<void()> again = [&] {
    ++runs;
    queue.post(again);
  };
  queue.post(again);
  queue.postCoalescible(note("c"), false);
  queue.flushPlain();
  EXPECT_EQ(runs, 8);
  EXPECT_EQ(log, "");
  EXPECT_EQ(queue.pending(), 2u);  // the ninth re-post and the coalescible item
  queue.invalidate();
}

}  // namespace
}  // namespace tovra
