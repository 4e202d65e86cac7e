#include "vexa/src/core/image_cache.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "vexa/tests/draw_log.h"

namespace vexa {
namespace {

TEST(ImageCacheTest, SharesLiveImagesAndForgetsDeadOnes) {
  ImageCache cache;
  auto image = TestImage::Make(3, 3);
  cache.insert("/a.png", image);
  EXPECT_EQ(cache.find("/a.png"), image);
  EXPECT_EQ(cache.find("/b.png"), nullptr);
  image = nullptr;
  EXPECT_EQ(cache.find("/a.png"), nullptr);  // the cache kept nothing alive
  EXPECT_EQ(cache.entryCount(), 0u);
  cache.insert("/none.png", nullptr);
  EXPECT_EQ(cache.entryCount(), 0u);
}

TEST(ImageCacheTest, InsertionsOfNewPathsDoNotGrowWithoutBound) {
  ImageCache cache;
  auto kept = TestImage::Make(1, 1);
  cache.insert("/kept.png", kept);
  // Every image dies right after its insertion and no lookup ever meets its entry.
  for (int i = 0; i < 1000; ++i) {
    cache.insert("/file" + std::to_string(i) + ".png", TestImage::Make(1, 1));
  }
  EXPECT_LE(cache.entryCount(), ImageCache::kPurgeThreshold + 1);
  EXPECT_EQ(cache.find("/kept.png"), kept);
}

TEST(ImageCacheTest, ConcurrentLookupsAndInsertions) {
  ImageCache cache;
  std::vector<std::shared_ptr<Image>> held;
  for (int i = 0; i < 8; ++i) held.push_back(TestImage::Make(i + 1, 1));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        std::string path = "/p" + std::to_string((i + t) % 80);
        if (auto found = cache.find(path)) {
          EXPECT_GE(found->width(), 1);
        } else {
          cache.insert(path, (i % 10 == 0) ? held[static_cast<size_t>(t)] : TestImage::Make(1, 1));
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_LE(cache.entryCount(), 80u);
}

}  // namespace
}  // namespace vexa
