#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <unordered_map>

#include "entity/src/pools/chunked_storage.h"
#include "entity/src/pools/hash_index.h"
#include "entity/src/pools/pool_traits.h"
#include "entity/src/pools/slim_rw_lock.h"

namespace entity {

inline constexpr uint32_t kNoId = 0xFFFFFFFFu;

// The common base of every pool, through which the registry holds them.
class EntityPoolBase {
 public:
  virtual ~EntityPoolBase() = default;
  // The published number of stored values.
  virtual uint64_t size() const = 0;
  // An estimate of the pool's memory in bytes.
  virtual uint64_t memoryUsage() const = 0;
};

// The key under which an object handler registers its one shared instance of a value.
struct ObjectKey {
  uint64_t first = 0;
  uint64_t second = 0;
  bool operator==(const ObjectKey& o) const { return first == o.first && second == o.second; }
};
// FNV-1a over the key's 16 bytes, the first word first, each little-endian.
struct ObjectKeyHash {
  size_t operator()(const ObjectKey& k) const {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint64_t word : {k.first, k.second})
      for (int i = 0; i < 8; ++i) h = (h ^ ((word >> (8 * i)) & 0xff)) * 0x100000001b3ull;
    return size_t(h);
  }
};

// One stored copy of every distinct value of T, each known by a dense 32-bit id. Values are only
// appended and never move, so `get` hands out addresses without a lock.
template <class T>
class EntityPool final : public EntityPoolBase {
 public:
  using Traits = PoolTraits<T>;

  EntityPool() : cache_(8) {}
  EntityPool(const EntityPool&) = delete;
  EntityPool& operator=(const EntityPool&) = delete;

  // The id of the stored value equal to `value`, storing a copy first when there is none.
  uint32_t intern(const T& value) { return internHashed(value, Traits::hash(value)); }

  // As intern(), with the value's hash already computed.
  uint32_t internHashed(const T& value, uint64_t hash) {
    calls_.fetch_add(1, std::memory_order_relaxed);
    size_t seen = 0;
    uint32_t id = findShared(hash, value, seen);
    if (id != kNoId) return id;
    ExclusiveLockGuard guard(lock_);
    // Only values appended since the shared lookup can match now.
    if (storage_.size() != seen) {
      id = lookup(hash, value);
      if (id != kNoId) {
        hits_.fetch_add(1, std::memory_order_relaxed);
        return id;
      }
    }
    return append(hash, value);
  }

  // The stored value of `id`, or null when the id is not below the published count.
  const T* get(uint32_t id) const {
    if (id >= published_.load(std::memory_order_acquire)) return nullptr;
    return &storage_.at(id);
  }

  uint64_t size() const override { return published_.load(std::memory_order_acquire); }

  // The id of a stored value equal to `value`, whose hash is `hash`, or kNoId. Counts nothing.
  uint32_t find(const T& value, uint64_t hash) const {
    SharedLockGuard guard(lock_);
    return lookup(hash, value);
  }

  // Whether `value` is one of the pool's own stored copies (which nobody may change).
  bool holds(const T* value) const { return storage_.contains(value); }

  std::shared_ptr<T> findShared(const ObjectKey& key) const {
    SharedLockGuard guard(lock_);
    auto it = cache_.find(key);
    return it == cache_.end() ? nullptr : it->second;
  }

  uint32_t addShared(const ObjectKey& key, const std::shared_ptr<T>& value) {
    {
      ExclusiveLockGuard guard(lock_);
      cache_.emplace(key, value);
    }
    return intern(*value);
  }

  uint64_t memoryUsage() const override {
    uint64_t n, b1, b2;
    {
      SharedLockGuard guard(lock_);
      n = storage_.size();
      b1 = index_.bucketCount();
      b2 = cache_.empty() ? 8 : cache_.bucket_count();
    }
    uint64_t total = n * (sizeof(T) + 4) + 40 * (b1 + b2);
    if constexpr (std::is_same_v<T, std::string>) {
      SharedLockGuard guard(lock_);
      for (size_t i = 0; i < storage_.size(); ++i) total += Traits::ownedBytes(storage_.at(i));
    }
    return total;
  }

  uint64_t internCalls() const { return calls_.load(std::memory_order_relaxed); }
  uint64_t hits() const { return hits_.load(std::memory_order_relaxed); }

 private:
  uint32_t findShared(uint64_t hash, const T& value, size_t& seen) {
    SharedLockGuard guard(lock_);
    seen = storage_.size();
    uint32_t id = lookup(hash, value);
    if (id != kNoId) hits_.fetch_add(1, std::memory_order_relaxed);
    return id;
  }

  uint32_t lookup(uint64_t hash, const T& value) const {
    return index_.find(hash, [&](uint32_t id) { return Traits::equal(storage_.at(id), value); });
  }

  template <class V>
  uint32_t append(uint64_t hash, V&& value) {
    uint32_t id = uint32_t(storage_.size());
    storage_.emplaceBack(std::forward<V>(value));
    published_.store(storage_.size(), std::memory_order_release);
    index_.add(hash, id);
    return id;
  }

  SlimRwLock lock_;
  ChunkedStorage<T> storage_;
  std::atomic<uint64_t> published_{0};
  HashIndex index_;
  std::unordered_map<ObjectKey, std::shared_ptr<T>, ObjectKeyHash> cache_;
  std::atomic<uint64_t> calls_{0};
  std::atomic<uint64_t> hits_{0};
};

}  // namespace entity
