#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "entity/src/pools/large_table_memory.h"

namespace entity {

// The index of a pool: the ids of the stored values by value hash. Open addressing over 8-byte
// slots (32 bits of the hash beside the id), one id per slot; ids of colliding hashes sit in the
// following slots. Not thread-safe: the pool's lock guards it.
class HashIndex {
 public:
  static constexpr uint32_t kNoId = 0xFFFFFFFFu;

  HashIndex() { slots_ = makeSlots(kInitialSlots); }
  ~HashIndex() { LargeTableMemory::release(slots_, capacity_ * sizeof(Slot)); }
  HashIndex(const HashIndex&) = delete;
  HashIndex& operator=(const HashIndex&) = delete;

  // Calls visit(id) for each id stored under `hash` until it returns true; returns that id, or
  // kNoId when none matched.
  template <class Visit>
  uint32_t find(uint64_t hash, Visit&& visit) const {
    const uint32_t tag = tagOf(hash);
    const size_t mask = capacity_ - 1;
    for (size_t i = tag & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.id == kNoId) return kNoId;
      if (s.tag == tag && visit(s.id)) return s.id;
    }
  }

  void add(uint64_t hash, uint32_t id) {
    if ((used_ + 1) * 4 > capacity_ * 3) grow();
    place(slots_, capacity_, tagOf(hash), id);
    ++used_;
  }

  size_t bucketCount() const { return capacity_; }

 private:
  static constexpr size_t kInitialSlots = 8;

  struct Slot {
    uint32_t tag;
    uint32_t id;
  };

  // The 32 bits of the hash a slot keeps; they also choose the slot (tables stay below 2^32
  // slots, ids being 32-bit).
  static uint32_t tagOf(uint64_t hash) { return uint32_t(hash ^ (hash >> 32)); }

  Slot* makeSlots(size_t count) {
    auto* slots = static_cast<Slot*>(LargeTableMemory::allocate(count * sizeof(Slot)));
    std::memset(static_cast<void*>(slots), 0xFF, count * sizeof(Slot));  // every id kNoId
    capacity_ = count;
    return slots;
  }

  static void place(Slot* slots, size_t capacity, uint32_t tag, uint32_t id) {
    const size_t mask = capacity - 1;
    size_t i = tag & mask;
    while (slots[i].id != kNoId) i = (i + 1) & mask;
    slots[i] = Slot{tag, id};
  }

  void grow() {
    Slot* old = slots_;
    size_t oldCapacity = capacity_;
    slots_ = makeSlots(oldCapacity * 2);
    for (size_t i = 0; i < oldCapacity; ++i)
      if (old[i].id != kNoId) place(slots_, capacity_, old[i].tag, old[i].id);
    LargeTableMemory::release(old, oldCapacity * sizeof(Slot));
  }

  Slot* slots_ = nullptr;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

}  // namespace entity
