#include "vexa/src/gpu/released_resource_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "vexa/src/gpu/recent_max_tracker.h"

namespace vexa {
namespace {

std::atomic<int> gDestroyed{0};

struct Item : ReturnableObject {
  explicit Item(int value) : value(value) {}
  ~Item() override { ++gDestroyed; }
  int value;
};

TEST(ReleasedResourceQueueTest, ReleasedObjectsComeBackToTheOwnerThread) {
  gDestroyed = 0;
  auto queue = ReleasedResourceQueue::Make();
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    auto item = queue->wrap(new Item(i));
    threads.emplace_back([held = std::move(item)]() mutable { held = nullptr; });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(gDestroyed, 0);
  int sum = 0;
  int count = 0;
  ReturnableObject* object = nullptr;
  while (queue->tryDequeue(&object)) {
    sum += static_cast<Item*>(object)->value;
    ++count;
    delete object;
  }
  EXPECT_EQ(count, 4);
  EXPECT_EQ(sum, 0 + 1 + 2 + 3);
}

TEST(ReleasedResourceQueueTest, QueueLivesWhileObjectsAreOutAndFreesWhatItHolds) {
  gDestroyed = 0;
  auto queue = ReleasedResourceQueue::Make();
  std::weak_ptr<ReleasedResourceQueue> weak = queue;
  auto first = queue->wrap(new Item(1));
  auto second = queue->wrap(new Item(2));
  queue = nullptr;
  EXPECT_FALSE(weak.expired());
  first = nullptr;
  EXPECT_EQ(gDestroyed, 0);
  // The last object out takes the queue, and with it everything queued, down.
  second = nullptr;
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(gDestroyed, 2);
}

TEST(ReleasedResourceQueueTest, RefusedEnqueuesStillReachTheDrain) {
  gDestroyed = 0;
  auto queue = ReleasedResourceQueue::Make();
  std::vector<std::shared_ptr<Item>> items;
  for (int i = 0; i < 64; ++i) items.push_back(queue->wrap(new Item(i)));
  ReleasedResourceQueue::FailEnqueuesForTesting(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    std::vector<std::shared_ptr<Item>> share(items.begin() + t * 16, items.begin() + (t + 1) * 16);
    threads.emplace_back([held = std::move(share)]() mutable { held.clear(); });
  }
  items.clear();
  for (auto& thread : threads) thread.join();
  ReleasedResourceQueue::FailEnqueuesForTesting(false);
  EXPECT_EQ(gDestroyed, 0);  // none destroyed on the releasing threads
  auto last = queue->wrap(new Item(100));
  last = nullptr;
  int count = 0;
  int sum = 0;
  ReturnableObject* object = nullptr;
  while (queue->tryDequeue(&object)) {
    sum += static_cast<Item*>(object)->value;
    ++count;
    delete object;
  }
  EXPECT_EQ(count, 65);
  EXPECT_EQ(sum, 63 * 64 / 2 + 100);

  // The queue's end frees what waits on the side as well.
  gDestroyed = 0;
  auto held = queue->wrap(new Item(1));
  ReleasedResourceQueue::FailEnqueuesForTesting(true);
  held = nullptr;
  ReleasedResourceQueue::FailEnqueuesForTesting(false);
  queue = nullptr;
  EXPECT_EQ(gDestroyed, 1);
}

TEST(RecentMaxTrackerTest, MaximumOfTheWindowAndAlignUp) {
  RecentMaxTracker rising(10);
  for (uint64_t i = 1; i <= 12; ++i) rising.add(i);
  EXPECT_EQ(rising.max(), 12u);
  RecentMaxTracker falling(10);
  falling.add(12);
  for (int i = 0; i < 10; ++i) falling.add(1);
  EXPECT_EQ(falling.max(), 1u);
  EXPECT_EQ(RecentMaxTracker(3).max(), 0u);
  struct Case {
    uint64_t n;
    uint64_t alignment;
    uint64_t expected;
  };
  for (const auto& c :
       {Case{0, 256, 0}, Case{1, 256, 256}, Case{256, 256, 256}, Case{5, 0, 5}, Case{257, 4, 260}}) {
    EXPECT_EQ(AlignUp(c.n, c.alignment), c.expected) << c.n << " " << c.alignment;
  }
}

}  // namespace
}  // namespace vexa
