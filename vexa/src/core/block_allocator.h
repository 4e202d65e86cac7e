#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace vexa {

// Blocks taken out of a BlockAllocator by release(); frees them when destroyed. Objects placed in
// them stay valid as long as this lives; running their destructors is the caller's business.
class BlockBuffer {
 public:
  explicit BlockBuffer(std::vector<void*> blocks) : blocks_(std::move(blocks)) {}
  ~BlockBuffer();
  BlockBuffer(const BlockBuffer&) = delete;
  BlockBuffer& operator=(const BlockBuffer&) = delete;
  size_t blockCount() const { return blocks_.size(); }

 private:
  std::vector<void*> blocks_;
};

// A bump allocator over a growing list of heap blocks, emptied all at once. Allocation, clear and
// release belong to one thread (the owner); references from addReference() may be dropped on
// any thread, and clear, release and the destructor wait until the last one is gone.
class BlockAllocator {
 public:
  static constexpr size_t kNoMaxBlockSize = SIZE_MAX;

  explicit BlockAllocator(size_t initBlockSize = 256, size_t maxBlockSize = kNoMaxBlockSize);
  ~BlockAllocator();
  BlockAllocator(const BlockAllocator&) = delete;
  BlockAllocator& operator=(const BlockAllocator&) = delete;

  // Memory for `size` bytes, unaligned and not zeroed; consecutive allocations are contiguous
  // within a block. Null when a new block cannot be had.
  void* allocate(size_t size);
  // Memory for `size` bytes starting at a multiple of `alignment` (a power of two), skipping the
  // bytes needed to get there. For placing objects; vertex data uses the plain form above.
  void* allocate(size_t size, size_t alignment);
  // Constructs a T in aligned memory from this allocator; null when no memory can be had. The
  // destructor is the caller's business.
  template <typename T, typename... Args>
  T* make(Args&&... args) {
    void* memory = allocate(sizeof(T), alignof(T));
    return memory == nullptr ? nullptr : new (memory) T(std::forward<Args>(args)...);
  }
  // Uninitialised aligned room for `count` values of T; null when no memory can be had.
  template <typename T>
  T* allocateArray(size_t count) {
    if (count > SIZE_MAX / sizeof(T)) {
      return nullptr;
    }
    return static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
  }
  // Start of the current block and the bytes used in it; (null, 0) while nothing is allocated.
  std::pair<const void*, size_t> currentBlock() const;
  // Forgets every allocation, keeping blocks (a prefix) for reuse until their total reaches
  // maxReuseSize (SIZE_MAX keeps all, 0 frees all).
  void clear(size_t maxReuseSize = SIZE_MAX);
  // Hands the blocks holding allocations to the caller; null when nothing is allocated.
  std::unique_ptr<BlockBuffer> release();
  // Keeps clear, release and the destructor waiting while the returned reference lives.
  std::shared_ptr<BlockAllocator> addReference();

  size_t usedSize() const { return usedSize_; }
  size_t blockCount() const { return blocks_.size(); }

 private:
  struct Block {
    void* data;
    size_t size;
    size_t used;
  };

  bool allocateNewBlock(size_t requestSize);
  void waitForReferences();

  std::mutex mutex_;
  std::condition_variable condition_;
  std::weak_ptr<BlockAllocator> selfReference_;
  int liveReferences_ = 0;  // guarded by mutex_
  std::vector<Block> blocks_;
  size_t initBlockSize_;
  size_t maxBlockSize_;
  size_t currentBlock_ = 0;
  size_t usedSize_ = 0;
};

}  // namespace vexa
