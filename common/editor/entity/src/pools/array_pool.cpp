#include "entity/src/pools/array_pool.h"

#include <algorithm>
#include <cstring>

#include "schema/src/value_hash.h"

namespace entity {

namespace {
uint64_t hashIds(const uint32_t* ids, uint32_t count) {
  uint64_t h = Schema::pool::countHash(count);
  return Schema::pool::fnv(ids, size_t(count) * 4, h);
}
constexpr size_t kMinBlock = 1024;
}  // namespace

ArrayPool::ArrayPool() = default;

uint32_t ArrayPool::addEmptyArray() {
  ExclusiveLockGuard guard(_lock);
  uint32_t id = uint32_t(_entries.size());
  _entries.emplaceBack(Entry{uint32_t(_wordTotal), 0, nullptr});
  _published.store(_entries.size(), std::memory_order_release);
  _index.add(hashIds(nullptr, 0), id);
  _emptyId = id;
  return id;
}

const uint32_t* ArrayPool::storeWords(const uint32_t* ids, uint32_t count) {
  if (count == 0) return nullptr;
  if (_words.empty() || _blockUsed + count > _blockSize) {
    _blockSize = std::max<size_t>({kMinBlock, count, _blockSize * 2});
    _words.emplace_back(new uint32_t[_blockSize]);
    _blockUsed = 0;
  }
  uint32_t* out = _words.back().get() + _blockUsed;
  std::memcpy(out, ids, size_t(count) * 4);
  _blockUsed += count;
  return out;
}

uint32_t ArrayPool::lookup(uint64_t hash, const uint32_t* ids, uint32_t count) const {
  return _index.find(hash, [&](uint32_t id) {
    const Entry& e = _entries.at(id);
    return e.count == count && (count == 0 || std::memcmp(e.words, ids, size_t(count) * 4) == 0);
  });
}

uint32_t ArrayPool::intern(const uint32_t* ids, uint32_t count) {
  uint64_t hash = hashIds(ids, count);
  size_t seen = 0;
  {
    SharedLockGuard guard(_lock);
    seen = _entries.size();
    uint32_t id = lookup(hash, ids, count);
    if (id != HashIndex::kNoId) return id;
  }
  ExclusiveLockGuard guard(_lock);
  // Only arrays stored since the shared lookup can match now.
  if (_entries.size() != seen) {
    uint32_t id = lookup(hash, ids, count);
    if (id != HashIndex::kNoId) return id;
  }
  uint32_t id = uint32_t(_entries.size());
  const uint32_t* words = storeWords(ids, count);
  _entries.emplaceBack(Entry{uint32_t(_wordTotal), count, words});
  _wordTotal += count;
  _published.store(_entries.size(), std::memory_order_release);
  _index.add(hash, id);
  return id;
}

const ArrayPool::Entry* ArrayPool::entry(uint32_t id) const {
  if (id >= _published.load(std::memory_order_acquire)) return nullptr;
  return &_entries.at(id);
}

uint64_t ArrayPool::wordCount() const {
  SharedLockGuard guard(_lock);
  return _wordTotal;
}

std::vector<uint32_t> ArrayPool::sortedIds() const {
  SharedLockGuard guard(_lock);
  std::vector<uint32_t> order(_entries.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    const Entry& x = _entries.at(a);
    const Entry& y = _entries.at(b);
    uint32_t n = std::min(x.count, y.count);
    int c = n ? std::memcmp(x.words, y.words, size_t(n) * 4) : 0;
    if (c != 0) return c < 0;
    if (x.count != y.count) return x.count < y.count;
    return a < b;
  });
  return order;
}

}  // namespace entity
