#pragma once

#include <cstdint>
#include <vector>

namespace entity {

// The index of a pool: for each value hash the ids stored under it, in append order. Open
// addressing with the first id inline; the rare further ids of one hash sit in overflow lists.
// Not thread-safe: the pool's lock guards it.
class HashIndex {
 public:
  static constexpr uint32_t kNoId = 0xFFFFFFFFu;

  HashIndex() : slots_(8) {}

  // Calls visit(id) for each id under `hash` in order until it returns true; returns that id.
  template <class Visit>
  uint32_t find(uint64_t hash, Visit&& visit) const {
    size_t mask = slots_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.first == kNoId) return kNoId;
      if (s.hash != hash) continue;
      if (visit(s.first)) return s.first;
      if (s.more)
        for (uint32_t id : overflow_[s.more - 1])
          if (visit(id)) return id;
      return kNoId;
    }
  }

  void add(uint64_t hash, uint32_t id) {
    if ((used_ + 1) * 4 > slots_.size() * 3) grow();
    place(hash, id);
  }

  size_t bucketCount() const { return slots_.size(); }

 private:
  struct Slot {
    uint64_t hash = 0;
    uint32_t first = kNoId;
    uint32_t more = 0;  // 1 + index into overflow_, 0 for none
  };

  void place(uint64_t hash, uint32_t id) {
    size_t mask = slots_.size() - 1;
    for (size_t i = size_t(hash) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.first == kNoId) {
        s.hash = hash;
        s.first = id;
        ++used_;
        return;
      }
      if (s.hash == hash) {
        if (!s.more) {
          overflow_.emplace_back();
          s.more = uint32_t(overflow_.size());
        }
        overflow_[s.more - 1].push_back(id);
        return;
      }
    }
  }

  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.first == kNoId) continue;
      for (size_t i = size_t(s.hash) & mask;; i = (i + 1) & mask) {
        if (slots_[i].first == kNoId) {
          slots_[i] = s;
          break;
        }
      }
    }
  }

  std::vector<Slot> slots_;
  std::vector<std::vector<uint32_t>> overflow_;
  size_t used_ = 0;
};

}  // namespace entity
