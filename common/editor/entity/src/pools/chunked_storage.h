#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#include "entity/src/pools/large_table_memory.h"

namespace entity {

// Append-only storage whose elements never move: chunk c holds kFirstChunk << c elements (large
// chunks on huge pages), and the table of chunk pointers is part of the object, so nothing a
// reader follows to reach a published element is ever reallocated. Appends are serialised by the
// owner; `at` of an index below a count published after the append needs no lock.
template <class T>
class ChunkedStorage {
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "chunks have the heap's alignment");

 public:
  static constexpr size_t kFirstChunk = 64;
  static constexpr int kMaxChunks = 27;  // 64 * (2^27 - 1) > 2^32 elements

  ChunkedStorage() {
    for (auto& c : chunks_) c.store(nullptr, std::memory_order_relaxed);
  }
  ~ChunkedStorage() {
    for (size_t i = 0; i < size_; ++i) slot(i)->~T();
    for (int c = 0; c < kMaxChunks; ++c) {
      T* chunk = chunks_[c].load(std::memory_order_relaxed);
      if (chunk) LargeTableMemory::release(chunk, chunkBytes(c));
    }
  }
  ChunkedStorage(const ChunkedStorage&) = delete;
  ChunkedStorage& operator=(const ChunkedStorage&) = delete;

  // Constructs the next element; the caller publishes its index afterwards. On a throwing
  // constructor nothing is appended.
  template <class... Args>
  T& emplaceBack(Args&&... args) {
    auto [c, offset] = locate(size_);
    T* chunk = chunks_[c].load(std::memory_order_relaxed);
    if (!chunk) {
      chunk = static_cast<T*>(LargeTableMemory::allocate(chunkBytes(c)));
      chunks_[c].store(chunk, std::memory_order_release);
    }
    T* p = new (chunk + offset) T(std::forward<Args>(args)...);
    ++size_;
    return *p;
  }

  // The element at a published index.
  const T& at(size_t index) const { return *slot(index); }
  T& at(size_t index) { return *slot(index); }
  // Whether `p` points at an element slot of this storage (published or not).
  bool contains(const T* p) const {
    for (int c = 0; c < kMaxChunks; ++c) {
      const T* chunk = chunks_[c].load(std::memory_order_acquire);
      if (!chunk) return false;
      if (p >= chunk && p < chunk + (kFirstChunk << c)) return true;
    }
    return false;
  }
  // Elements constructed so far (read by the appending side only).
  size_t size() const { return size_; }

 private:
  static size_t chunkBytes(int c) { return sizeof(T) * (kFirstChunk << c); }
  static std::pair<int, size_t> locate(size_t index) {
    size_t q = index / kFirstChunk + 1;
    int c = 63 - __builtin_clzll(q);
    size_t start = kFirstChunk * ((size_t(1) << c) - 1);
    return {c, index - start};
  }
  T* slot(size_t index) const {
    auto [c, offset] = locate(index);
    return chunks_[c].load(std::memory_order_acquire) + offset;
  }

  std::atomic<T*> chunks_[kMaxChunks];
  size_t size_ = 0;
};

}  // namespace entity
