#include "vexa/src/gpu/strike_cache.h"

#include <cstring>
#include <new>

namespace vexa {

Strike::Strike(StrikeCache* cache, BytesKey key) : cache_(cache), key_(std::move(key)), allocator_(512) {}

Strike::~Strike() = default;

GlyphRecord* Strike::getGlyph(uint16_t glyphID) {
  auto found = glyphs_.find(glyphID);
  if (found != glyphs_.end()) {
    return found->second;
  }
  void* memory = allocator_.allocate(sizeof(GlyphRecord), alignof(GlyphRecord));
  if (memory == nullptr) {
    return nullptr;
  }
  std::memset(memory, 0, sizeof(GlyphRecord));
  auto* record = new (memory) GlyphRecord();
  glyphs_.emplace(glyphID, record);
  glyphBytes_ += sizeof(GlyphRecord);
  // An evicted strike no longer counts towards the cache's bytes.
  if (cache_ != nullptr) {
    cache_->totalBytes_ += sizeof(GlyphRecord);
  }
  return record;
}

StrikeCache::~StrikeCache() {
  // Strikes still held elsewhere must not reach back into a cache that is gone.
  for (auto& strike : useList_) {
    strike->cache_ = nullptr;
  }
}

void StrikeCache::evict(const std::shared_ptr<Strike>& strike) {
  totalBytes_ -= strike->glyphBytes_;
  strike->cache_ = nullptr;
  strikes_.erase(strike->key_);
}

std::shared_ptr<Strike> StrikeCache::findOrCreateStrike(const BytesKey& key) {
  std::shared_ptr<Strike> result;
  auto found = strikes_.find(key);
  if (found != strikes_.end()) {
    useList_.splice(useList_.begin(), useList_, found->second);
    result = *found->second;
  } else {
    result = std::make_shared<Strike>(this, key);
    useList_.push_front(result);
    strikes_.emplace(key, useList_.begin());
  }
  if (totalBytes_ < kMaxBytes && strikes_.size() < kMaxStrikes) {
    return result;
  }
  const uint64_t bytes = totalBytes_;
  const size_t count = strikes_.size();
  uint64_t evictedBytes = 0;
  size_t evictedCount = 0;
  while (!useList_.empty() && ((bytes >= kMaxBytes && evictedBytes < kMaxEvictedBytes) ||
                               (count >= kMaxStrikes && evictedCount < kMaxEvictedStrikes))) {
    std::shared_ptr<Strike> last = std::move(useList_.back());
    useList_.pop_back();
    evictedBytes += last->glyphBytes_;
    evictedCount += 1;
    evict(last);
  }
  return result;
}

}  // namespace vexa
