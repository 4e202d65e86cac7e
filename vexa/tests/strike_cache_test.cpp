#include "vexa/src/gpu/strike_cache.h"

#include <gtest/gtest.h>

#include "vexa/src/gpu/atlas_manager.h"
#include "vexa/src/gpu/context.h"
#include "vexa/src/gpu/resource_proxy.h"
#include "vexa/tests/gpu_test_device.h"

namespace vexa {
namespace {

BytesKey KeyOf(uint32_t id, float size = 12) {
  BytesKey key;
  key.write(id);
  key.write(size);
  key.write(0u);
  return key;
}

void FillGlyphs(Strike* strike, int count) {
  for (int g = 0; g < count; ++g) ASSERT_NE(strike->getGlyph(static_cast<uint16_t>(g)), nullptr);
}

TEST(StrikeCacheTest, GlyphRecordsAreZeroedKeptAndCounted) {
  StrikeCache cache;
  auto strike = cache.findOrCreateStrike(KeyOf(1));
  EXPECT_EQ(cache.findOrCreateStrike(KeyOf(1)), strike);
  EXPECT_NE(cache.findOrCreateStrike(KeyOf(1, 13)), strike);
  GlyphRecord* a = strike->getGlyph(7);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->atlasLocator, 0u);
  EXPECT_EQ(a->offset.x, 0);
  EXPECT_TRUE(a->cell.isEmpty());
  a->atlasLocator = 42;
  EXPECT_EQ(strike->getGlyph(7), a);
  EXPECT_EQ(strike->getGlyph(7)->atlasLocator, 42u);
  strike->getGlyph(8);
  EXPECT_EQ(strike->glyphBytes(), 64u);
  EXPECT_EQ(cache.totalBytes(), 64u);
}

// The 2048th strike evicts the least recently used, at most 512 of them in one call.
TEST(StrikeCacheTest, StrikeCountEvictionIsBoundedAndLeastRecentFirst) {
  StrikeCache cache;
  for (uint32_t i = 0; i < StrikeCache::kMaxStrikes - 1; ++i) cache.findOrCreateStrike(KeyOf(i));
  EXPECT_EQ(cache.strikeCount(), StrikeCache::kMaxStrikes - 1);
  auto touched = cache.findOrCreateStrike(KeyOf(0));  // now the most recently used
  auto newest = cache.findOrCreateStrike(KeyOf(100000));
  EXPECT_EQ(cache.strikeCount(), StrikeCache::kMaxStrikes - StrikeCache::kMaxEvictedStrikes);
  EXPECT_EQ(cache.findOrCreateStrike(KeyOf(0)), touched);
  EXPECT_EQ(cache.findOrCreateStrike(KeyOf(100000)), newest);
  // Keys 1..512 went first; 513 survived.
  auto survivor = cache.findOrCreateStrike(KeyOf(513));
  size_t before = cache.strikeCount();
  cache.findOrCreateStrike(KeyOf(1));  // re-created, not found
  EXPECT_EQ(cache.strikeCount(), before + 1);
  EXPECT_EQ(cache.findOrCreateStrike(KeyOf(513)), survivor);
}

// Byte eviction stops once 1 MiB has gone in a call; an evicted strike stays usable for its
// holders and its later glyphs no longer count.
TEST(StrikeCacheTest, ByteEvictionKeepsTheReturnedStrikeUsable) {
  StrikeCache cache;
  auto big = cache.findOrCreateStrike(KeyOf(1));
  FillGlyphs(big.get(), 65536);  // 2 MiB
  auto other = cache.findOrCreateStrike(KeyOf(2));
  FillGlyphs(other.get(), 65536);  // 4 MiB in all
  EXPECT_EQ(cache.totalBytes(), StrikeCache::kMaxBytes);
  // `big` is the least recently used: evicting it frees 2 MiB and stops.
  auto found = cache.findOrCreateStrike(KeyOf(2));
  EXPECT_EQ(found, other);
  EXPECT_EQ(cache.strikeCount(), 1u);
  EXPECT_EQ(cache.totalBytes(), 2u * 1024 * 1024);
  EXPECT_NE(big->getGlyph(3), nullptr);
  EXPECT_EQ(cache.totalBytes(), 2u * 1024 * 1024);
}

TEST(StrikeCacheTest, StrikesOutliveTheirCache) {
  std::shared_ptr<Strike> strike;
  {
    StrikeCache cache;
    strike = cache.findOrCreateStrike(KeyOf(5));
  }
  EXPECT_NE(strike->getGlyph(1), nullptr);
  EXPECT_EQ(strike->glyphBytes(), 32u);
}

TEST(AtlasManagerTest, AtlasSizesLocatorsAndEviction) {
  ScopedTestContext scope;
  ASSERT_NE(scope.context(), nullptr);
  EXPECT_NE(scope.context()->atlasManager(), nullptr);
  EXPECT_NE(scope.context()->strikeCache(), nullptr);
  AtlasManager manager(scope.context());
  EXPECT_FALSE(manager.hasGlyph(0, 0));
  EXPECT_FALSE(manager.hasGlyph(0, 1ULL << 56));  // no atlas yet
  ASSERT_TRUE(manager.initAtlas(0));
  ASSERT_TRUE(manager.initAtlas(1));
  EXPECT_FALSE(manager.initAtlas(3));
  EXPECT_TRUE(manager.getTextureProxies(3).empty());
  const int maxSize = scope.context()->gpu()->limits()->maxTextureDimension2D;
  const int side = std::min(maxSize, 2048);
  uint64_t token = manager.nextFlushToken();
  uint64_t locator = 0;
  Rect cell;
  ASSERT_TRUE(manager.addGlyph(0, 20, 30, token, &locator, &cell));
  EXPECT_EQ(cell.width(), 20);
  EXPECT_EQ(cell.height(), 30);
  EXPECT_TRUE(manager.hasGlyph(0, locator));
  EXPECT_FALSE(manager.hasGlyph(1, locator));                  // the colour atlas has no pages yet
  EXPECT_FALSE(manager.hasGlyph(0, locator + (1ULL << 56)));   // a page that does not exist
  EXPECT_FALSE(manager.hasGlyph(0, locator + (63ULL << 48)));  // a plot beyond the page
  ASSERT_EQ(manager.getTextureProxies(0).size(), 1u);
  EXPECT_EQ(manager.getTextureProxies(0)[0]->width(), side);
  EXPECT_EQ(manager.getTextureProxies(0)[0]->height(), side);
  ASSERT_TRUE(manager.addGlyph(1, 4, 4, token, &locator, &cell));
  EXPECT_EQ(manager.getTextureProxies(1)[0]->height(), side / 2);
  EXPECT_FALSE(manager.addGlyph(0, 600, 10, token, &locator, &cell));  // no plot holds it

  // Fill the alpha atlas with plot-sized glyphs, one per plot, marking each plot used by this
  // flush; then, flushes later, an unused plot is recycled and its old locator goes stale.
  AtlasManager filled(scope.context());
  std::vector<uint64_t> locators;
  UsedPlotSet used;
  const uint64_t first = filled.nextFlushToken();
  for (int i = 0; i < 64; ++i) {
    uint64_t at = 0;
    if (!filled.addGlyph(0, 510, 510, first, &at, &cell)) break;
    filled.setPlotUseToken(&used, at, 0, first);
    locators.push_back(at);
  }
  ASSERT_FALSE(locators.empty());
  for (uint64_t at : locators) EXPECT_TRUE(filled.hasGlyph(0, at));
  filled.advanceFlushToken();
  filled.advanceFlushToken();
  uint64_t recycled = 0;
  ASSERT_TRUE(filled.addGlyph(0, 510, 510, filled.nextFlushToken(), &recycled, &cell));
  size_t stale = 0;
  for (uint64_t at : locators) stale += filled.hasGlyph(0, at) ? 0 : 1;
  EXPECT_EQ(stale, 1u);
  EXPECT_TRUE(filled.hasGlyph(0, recycled));
}

}  // namespace
}  // namespace vexa
