#include <gtest/gtest.h>

#include <chrono>

#include "vexa/src/core/bytes_key.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/resource_cache.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

class SizedResource final : public Resource {
 public:
  explicit SizedResource(size_t bytes) : bytes_(bytes) {}
  size_t memoryUsage() const override { return bytes_; }

 private:
  size_t bytes_;
};

TEST(ContextCacheControlsTest, ReportAndBoundTheResourceCache) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  Context* context = scope.context();
  auto* cache = context->resourceCache();
  const size_t savedLimit = context->cacheLimit();
  const size_t savedFrames = cache->expirationFrames();
  context->purgeResourcesNotUsedSince(std::chrono::steady_clock::now());
  const size_t baseUsage = context->memoryUsage();

  BytesKey bytes;
  bytes.write(0xCAC4Eu);
  ScratchKey key = bytes;
  auto held = cache->addResource(new SizedResource(1000), key);
  auto idle = cache->addResource(new SizedResource(500), key);
  idle = nullptr;
  cache->processUnreferencedResources();
  EXPECT_EQ(context->memoryUsage(), baseUsage + 1500);
  EXPECT_EQ(context->purgeableBytes(), 500u);

  context->setResourceExpirationFrames(5000000);
  EXPECT_EQ(cache->expirationFrames(), ResourceCache::kMaxExpirationFrames);

  // The idle resource goes; the held one stays whatever its age.
  context->purgeResourcesNotUsedSince(std::chrono::steady_clock::now() + std::chrono::hours(1));
  EXPECT_EQ(context->purgeableBytes(), 0u);
  EXPECT_EQ(context->memoryUsage(), baseUsage + 1000);

  context->setCacheLimit(savedLimit);
  EXPECT_EQ(context->cacheLimit(), savedLimit);
  context->setCacheLimit(64);
  EXPECT_EQ(context->cacheLimit(), 64u);
  context->setCacheLimit(savedLimit);
  context->setResourceExpirationFrames(savedFrames);
  held = nullptr;
}

}  // namespace
}  // namespace vexa
