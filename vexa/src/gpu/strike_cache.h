#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <unordered_map>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/bytes_key.h"
#include "vexa/src/core/point.h"
#include "vexa/src/core/rect.h"

namespace vexa {

class StrikeCache;

// Where a glyph image of a strike lies: its offset from the glyph origin (device pixels), the
// atlas locator of its plot (0 before it is placed) and its cell in the atlas page.
struct GlyphRecord {
  Point offset;
  uint64_t atlasLocator;
  Rect cell;
};
static_assert(sizeof(GlyphRecord) == 32);

// The glyph records of one typeface at one device size and style, named by its key. Records are
// bump-allocated and live as long as the strike. A strike outlives its eviction from the cache
// while anyone holds it. Context thread only.
class Strike {
 public:
  Strike(StrikeCache* cache, BytesKey key);
  ~Strike();
  Strike(const Strike&) = delete;
  Strike& operator=(const Strike&) = delete;

  // The glyph's record, a zeroed one on first request; null only when memory runs out.
  GlyphRecord* getGlyph(uint16_t glyphID);

  const BytesKey& key() const { return key_; }
  uint64_t glyphBytes() const { return glyphBytes_; }
  // Glyphs known to have no image; filled by text drawing so that they are never rasterised again.
  std::set<uint16_t>& emptyGlyphs() { return emptyGlyphs_; }

 private:
  friend class StrikeCache;

  StrikeCache* cache_;  // null once evicted or once the cache is gone
  BytesKey key_;
  BlockAllocator allocator_;
  std::unordered_map<uint16_t, GlyphRecord*> glyphs_;
  std::set<uint16_t> emptyGlyphs_;
  uint64_t glyphBytes_ = 0;
};

// The strikes of one context, most recently used first. Looking a strike up trims the cache when
// it holds 4 MiB of glyph records or 2048 strikes, by at most 1 MiB or 512 strikes per call.
class StrikeCache {
 public:
  static constexpr uint64_t kMaxBytes = 4 * 1024 * 1024;
  static constexpr size_t kMaxStrikes = 2048;
  static constexpr uint64_t kMaxEvictedBytes = 1024 * 1024;
  static constexpr size_t kMaxEvictedStrikes = 512;

  StrikeCache() = default;
  ~StrikeCache();
  StrikeCache(const StrikeCache&) = delete;
  StrikeCache& operator=(const StrikeCache&) = delete;

  std::shared_ptr<Strike> findOrCreateStrike(const BytesKey& key);

  size_t strikeCount() const { return strikes_.size(); }
  uint64_t totalBytes() const { return totalBytes_; }

 private:
  friend class Strike;

  void evict(const std::shared_ptr<Strike>& strike);

  std::unordered_map<BytesKey, std::list<std::shared_ptr<Strike>>::iterator, BytesKeyHasher> strikes_;
  std::list<std::shared_ptr<Strike>> useList_;
  uint64_t totalBytes_ = 0;
};

}  // namespace vexa
