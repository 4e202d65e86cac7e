#include "vexa/src/gpu/resource_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "vexa/src/core/bytes_key.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

std::atomic<int> gDestroyed{0};

class FakeResource final : public Resource {
 public:
  explicit FakeResource(size_t bytes = 100) : bytes_(bytes) {}
  ~FakeResource() override { ++gDestroyed; }
  size_t memoryUsage() const override { return bytes_; }

 private:
  size_t bytes_;
};

ScratchKey KeyOf(uint32_t value) {
  BytesKey bytes;
  bytes.write(0xC0FFEEu);
  bytes.write(value);
  return bytes;
}

// A cache of its own over the test context, whose command queue serves as a clock: each frame
// stamps the queue, and the queue reports the stamp of the submission before the latest.
class ResourceCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(scope_.context(), nullptr);
    gDestroyed = 0;
    cache_ = std::make_unique<ResourceCache>(scope_.context());
    submitAt(kStart);
    submitAt(kStart);
    setTime(kStart);
  }

  void setTime(int64_t time) {
    queue()->currentTime = time;
    cache_->updateCurrentTime();
  }
  void submitAt(int64_t time) {
    queue()->currentTime = time;
    queue()->submit(nullptr);
  }
  // One frame as the context runs it: stamp, purge, submit.
  void frame(int64_t time) {
    setTime(time);
    cache_->advanceFrameAndPurge();
    queue()->submit(nullptr);
  }
  CommandQueue* queue() { return scope_.gpu()->queue(); }

  static constexpr int64_t kStart = 1000000;
  ScopedTestContext scope_;
  std::unique_ptr<ResourceCache> cache_;
};

TEST_F(ResourceCacheTest, UnkeyedResourcesGoAtOnce) {
  auto resource = cache_->addResource(new FakeResource(), {});
  EXPECT_EQ(cache_->totalBytes(), 100u);
  resource = nullptr;
  EXPECT_EQ(gDestroyed, 0);
  cache_->processUnreferencedResources();
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(cache_->totalBytes(), 0u);
}

TEST_F(ResourceCacheTest, ScratchReuseWaitsForTheGPU) {
  auto first = cache_->addResource(new FakeResource(), KeyOf(1));
  auto second = cache_->addResource(new FakeResource(), KeyOf(1));
  auto* firstPointer = first.get();
  EXPECT_EQ(cache_->findScratchResource(KeyOf(1)), nullptr);
  setTime(kStart + 10);
  first = nullptr;
  second = nullptr;
  cache_->processUnreferencedResources();
  EXPECT_EQ(cache_->purgeableBytes(), 200u);
  // Released at +10; the last completed submission is still at the start.
  EXPECT_EQ(cache_->findScratchResource(KeyOf(1)), nullptr);
  submitAt(kStart + 10);
  EXPECT_EQ(cache_->findScratchResource(KeyOf(1)), nullptr);
  submitAt(kStart + 20);
  auto reused = cache_->findScratchResource(KeyOf(1));
  EXPECT_EQ(reused.get(), firstPointer);
  EXPECT_EQ(cache_->purgeableBytes(), 100u);
  EXPECT_EQ(cache_->findScratchResource(KeyOf(1)).get() != firstPointer, true);
  EXPECT_EQ(cache_->findScratchResource(KeyOf(2)), nullptr);
}

TEST_F(ResourceCacheTest, IdleScratchResourcesExpireAfterTwoFrames) {
  auto resource = cache_->addResource(new FakeResource(), KeyOf(3));
  setTime(kStart + 1);
  resource = nullptr;
  frame(kStart + 1);
  frame(kStart + 2);
  EXPECT_EQ(gDestroyed, 0);
  frame(kStart + 3);
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(cache_->totalBytes(), 0u);
}

TEST_F(ResourceCacheTest, HeldUniqueKeysKeepResourcesUntilTheyExpire) {
  cache_->setExpirationFrames(4);
  auto key = UniqueKey::Make();
  auto resource = cache_->addResource(new FakeResource(), KeyOf(4));
  cache_->changeUniqueKey(resource.get(), key);
  auto* pointer = resource.get();
  setTime(kStart + 1);
  resource = nullptr;
  frame(kStart + 1);
  for (int i = 2; i <= 4; ++i) frame(kStart + i);
  EXPECT_EQ(cache_->findUniqueResource(key).get(), pointer);
  // The lookup handed it out again; released again at +5.
  setTime(kStart + 5);
  frame(kStart + 5);
  for (int i = 6; i <= 8; ++i) frame(kStart + i);
  EXPECT_TRUE(cache_->hasUniqueResource(key));
  // Four frames after its release the key is stripped; as a plain scratch resource it then goes
  // two frames later.
  frame(kStart + 9);
  EXPECT_FALSE(cache_->hasUniqueResource(key));
  frame(kStart + 10);
  EXPECT_EQ(gDestroyed, 0);
  frame(kStart + 11);
  EXPECT_EQ(gDestroyed, 1);
  EXPECT_EQ(cache_->frameCount(), 5u);
}

TEST_F(ResourceCacheTest, DroppedKeysEraseTheirMapping) {
  auto resource = cache_->addResource(new FakeResource(), KeyOf(5));
  {
    auto key = UniqueKey::Make();
    cache_->changeUniqueKey(resource.get(), key);
    EXPECT_TRUE(cache_->hasUniqueResource(key));
    EXPECT_EQ(resource->uniqueKey(), key);
  }
  auto copy = resource->uniqueKey();
  EXPECT_EQ(copy.useCount(), 2);
  EXPECT_TRUE(cache_->hasUniqueResource(copy));
  copy = UniqueKey();
  // Only the resource itself holds the key now: the mapping is stale.
  EXPECT_EQ(resource->uniqueKey().useCount(), 1);
  EXPECT_FALSE(cache_->hasUniqueResource(resource->uniqueKey()));
  EXPECT_TRUE(resource->uniqueKey().empty());

  auto other = cache_->addResource(new FakeResource(), {});
  auto shared = UniqueKey::Make();
  cache_->changeUniqueKey(resource.get(), shared);
  cache_->changeUniqueKey(other.get(), shared);
  EXPECT_TRUE(resource->uniqueKey().empty());
  EXPECT_EQ(cache_->findUniqueResource(shared), other);
}

TEST_F(ResourceCacheTest, BudgetAndExpirationSettings) {
  cache_->setExpirationFrames(5000000);
  EXPECT_EQ(cache_->expirationFrames(), ResourceCache::kMaxExpirationFrames);
  std::vector<std::shared_ptr<Resource>> resources;
  for (uint32_t i = 0; i < 4; ++i)
    resources.push_back(cache_->addResource(new FakeResource(), KeyOf(10 + i)));
  resources.clear();
  cache_->processUnreferencedResources();
  EXPECT_EQ(cache_->totalBytes(), 400u);
  cache_->setMaxBytes(250);
  EXPECT_EQ(cache_->totalBytes(), 200u);
  EXPECT_EQ(gDestroyed, 2);
  cache_->purgeNotUsedSince(kStart);
  EXPECT_EQ(cache_->totalBytes(), 0u);
}

TEST_F(ResourceCacheTest, HandlesDroppedOnOtherThreadsComeBackWhole) {
  auto key = UniqueKey::Make();
  {
    auto resource = cache_->addResource(new FakeResource(), KeyOf(20));
    cache_->changeUniqueKey(resource.get(), key);
  }
  for (int i = 0; i < 2000; ++i) {
    auto handle = cache_->findUniqueResource(key);
    ASSERT_NE(handle, nullptr);
    std::weak_ptr<Resource> watch = handle;
    std::thread dropper([held = std::move(handle)]() mutable { held = nullptr; });
    // Asking again the moment the handle expires, while the other thread may still be pushing.
    while (!watch.expired()) {
    }
    auto again = cache_->findUniqueResource(key);
    ASSERT_NE(again, nullptr);
    again = nullptr;
    dropper.join();
    cache_->processUnreferencedResources();
  }
  EXPECT_EQ(cache_->purgeableBytes(), 100u);
  EXPECT_EQ(cache_->totalBytes(), 100u);
}

}  // namespace
}  // namespace vexa
