#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "entity/src/pools/chunked_storage.h"
#include "entity/src/pools/hash_index.h"
#include "entity/src/pools/slim_rw_lock.h"

namespace entity {

// The pool of arrays of 32-bit ids, each stored once and known by its own id. The ids of one
// array lie together and never move; readers reach them without a lock.
class ArrayPool {
 public:
  struct Entry {
    uint32_t start;         // index of the first id among all stored ids
    uint32_t count;         // 32 bits: a list may hold more than 65535 ids
    const uint32_t* words;  // the ids themselves
  };

  ArrayPool();
  ArrayPool(const ArrayPool&) = delete;
  ArrayPool& operator=(const ArrayPool&) = delete;

  // Stores the empty array (once, by the registry) and returns its id.
  uint32_t addEmptyArray();
  uint32_t registerEmptyArray() { return addEmptyArray(); }

  // The id of the stored array equal to ids[0..count), storing it first when absent.
  uint32_t intern(const uint32_t* ids, uint32_t count);
  uint32_t intern(const std::vector<uint32_t>& ids) { return intern(ids.data(), uint32_t(ids.size())); }

  // The entry of an array id, or null when the id is not a stored array.
  const Entry* entry(uint32_t id) const;
  uint32_t size() const { return uint32_t(_published.load(std::memory_order_acquire)); }
  uint32_t emptyArrayId() const { return _emptyId; }
  uint64_t wordCount() const;
  // Array ids ordered by content: ids compared byte-wise over the shorter length, then shorter
  // first (the empty array first). Built on demand.
  std::vector<uint32_t> sortedIds() const;

 private:
  uint32_t lookup(uint64_t hash, const uint32_t* ids, uint32_t count) const;
  const uint32_t* storeWords(const uint32_t* ids, uint32_t count);

  SlimRwLock _lock;
  // The stored ids, in blocks that are never moved; an array never straddles two blocks.
  std::vector<std::unique_ptr<uint32_t[]>> _words;
  size_t _blockUsed = 0;
  size_t _blockSize = 0;
  uint64_t _wordTotal = 0;
  ChunkedStorage<Entry> _entries;
  std::atomic<uint64_t> _published{0};
  HashIndex _index;  // content hash -> array ids (the search structure)
  uint32_t _emptyId = 0xFFFFFFFFu;
};

}  // namespace entity
