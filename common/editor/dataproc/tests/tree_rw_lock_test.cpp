#include "dataproc/src/tree/tree_rw_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace dataproc {
namespace {

// Turns the blocking switch on for one test.
class EnabledLock {
 public:
  EnabledLock() { TreeLock::setEnabled(true); }
  ~EnabledLock() { TreeLock::setEnabled(false); }
};

bool finishesWithin(std::future<void>& f, int ms) {
  return f.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
}

TEST(TreeRwLockTest, SwitchOffOnlyCountsDepths) {
  ASSERT_FALSE(TreeLock::isEnabled());
  {
    TreeReadLock read;
    EXPECT_EQ(TreeLock::readDepth(), 1);
    {
      TreeWriteLock write;  // no upgrade check and no blocking while off
      EXPECT_EQ(TreeLock::writeDepth(), 1);
      // Another thread sees its own depths only and is not blocked.
      std::async(std::launch::async, [] {
        TreeWriteLock other;
        EXPECT_EQ(TreeLock::readDepth(), 0);
        EXPECT_EQ(TreeLock::writeDepth(), 1);
      }).get();
    }
    EXPECT_EQ(TreeLock::writeDepth(), 0);
  }
  EXPECT_EQ(TreeLock::readDepth(), 0);
}

TEST(TreeRwLockTest, WriterWaitsForOutermostReader) {
  EnabledLock on;
  std::atomic<bool> written{false};
  std::future<void> writer;
  {
    TreeReadLock outer;
    {
      TreeReadLock inner1;
      TreeReadLock inner2;
      EXPECT_EQ(TreeLock::readDepth(), 3);
      writer = std::async(std::launch::async, [&] {
        TreeWriteLock write;
        written = true;
      });
    }
    // Closing the inner guards does not release the shared hold.
    EXPECT_FALSE(finishesWithin(writer, 50));
    EXPECT_FALSE(written);
  }
  writer.get();
  EXPECT_TRUE(written);
}

TEST(TreeRwLockTest, ReaderQueuesBehindWaitingWriter) {
  EnabledLock on;
  std::promise<void> releaseFirstReader;
  std::promise<void> firstReaderHolds;
  auto firstReader = std::async(std::launch::async, [&] {
    TreeReadLock read;
    firstReaderHolds.set_value();
    releaseFirstReader.get_future().wait();
  });
  firstReaderHolds.get_future().wait();
  std::atomic<int> order{0};
  int writerSaw = -1, readerSaw = -1;
  auto writer = std::async(std::launch::async, [&] {
    TreeWriteLock write;
    writerSaw = order++;
  });
  while (TreeLock::waitingWriters() == 0) std::this_thread::yield();
  auto lateReader = std::async(std::launch::async, [&] {
    TreeReadLock read;
    readerSaw = order++;
  });
  EXPECT_FALSE(finishesWithin(lateReader, 50));
  releaseFirstReader.set_value();
  firstReader.get();
  writer.get();
  lateReader.get();
  EXPECT_EQ(writerSaw, 0);
  EXPECT_EQ(readerSaw, 1);
}

TEST(TreeRwLockTest, ReadInsideWriteDoesNotBlock) {
  EnabledLock on;
  TreeWriteLock write;
  {
    TreeReadLock read;
    TreeWriteLock again;  // the thread holds the write side: nested guards only count
    EXPECT_EQ(TreeLock::writeDepth(), 2);
  }
  EXPECT_EQ(TreeLock::readDepth(), 0);
}

TEST(TreeRwLockDeathTest, UpgradeIsFatalWhileEnabled) {
  // Re-run in a fresh process: a forked child would lack the pool's worker threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        TreeLock::setEnabled(true);
        TreeReadLock read;
        TreeWriteLock write;
      },
      "tree_rw_lock.cpp:128\\] TreeWriteLock while holding TreeReadLock: cannot upgrade");
}

TEST(PostToMainTest, RunsAtOnceWithoutHookAndThroughHookOtherwise) {
  int ran = 0;
  post_to_main([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  post_to_main(nullptr);

  std::vector<MainTask> queued;
  set_post_to_main_hook([&](MainTask task) { queued.push_back(std::move(task)); });
  post_to_main([&] { ++ran; });
  EXPECT_EQ(ran, 1);
  ASSERT_EQ(queued.size(), 1u);
  queued[0]();
  EXPECT_EQ(ran, 2);

  set_post_to_main_hook(nullptr);
  post_to_main([&] { ++ran; });
  EXPECT_EQ(ran, 3);
}

}  // namespace
}  // namespace dataproc
