#include "vexa/src/core/block_allocator.h"

#include <cstdlib>

#include "vexa/src/core/print_error.h"

namespace vexa {

BlockBuffer::~BlockBuffer() {
  for (void* block : blocks_) {
    std::free(block);
  }
}

BlockAllocator::BlockAllocator(size_t initBlockSize, size_t maxBlockSize)
    : initBlockSize_(initBlockSize > 0 ? initBlockSize : 1), maxBlockSize_(maxBlockSize) {}

BlockAllocator::~BlockAllocator() {
  waitForReferences();
  for (auto& block : blocks_) {
    std::free(block.data);
  }
}

void* BlockAllocator::allocate(size_t size) {
  return allocate(size, 1);
}

void* BlockAllocator::allocate(size_t size, size_t alignment) {
  if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
    PrintError("BlockAllocator::allocate() alignment %zu is not a power of two", alignment);
    return nullptr;
  }
  auto paddingAt = [alignment](const Block& block) {
    auto address = reinterpret_cast<uintptr_t>(block.data) + block.used;
    return static_cast<size_t>((alignment - (address & (alignment - 1))) & (alignment - 1));
  };
  for (; currentBlock_ < blocks_.size(); ++currentBlock_) {
    Block& block = blocks_[currentBlock_];
    size_t padding = paddingAt(block);
    size_t room = block.size - block.used;
    if (room >= padding && room - padding >= size) {
      void* result = static_cast<uint8_t*>(block.data) + block.used + padding;
      block.used += padding + size;
      usedSize_ += padding + size;
      return result;
    }
  }
  // A fresh block starts at malloc's alignment; ask for enough room to align past it.
  if (size > SIZE_MAX - alignment || !allocateNewBlock(size + alignment - 1)) {
    return nullptr;
  }
  Block& block = blocks_[currentBlock_];
  size_t padding = paddingAt(block);
  block.used = padding + size;
  usedSize_ += padding + size;
  return static_cast<uint8_t*>(block.data) + padding;
}

bool BlockAllocator::allocateNewBlock(size_t requestSize) {
  size_t size;
  if (requestSize > maxBlockSize_) {
    size = requestSize;
  } else if (!blocks_.empty()) {
    size = blocks_.back().size;
    do {
      size = size > maxBlockSize_ / 2 ? maxBlockSize_ : size * 2;
    } while (size < requestSize);
  } else {
    size = initBlockSize_;
    while (size < requestSize) {
      size = size > maxBlockSize_ / 2 ? maxBlockSize_ : size * 2;
    }
  }
  // Sizes near SIZE_MAX cannot be rounded up.
  if (size > SIZE_MAX - 63) {
    PrintError("BlockAllocator::allocateNewBlock() Failed to allocate memory block size: %zu", size);
    return false;
  }
  size = (size + 63) & ~static_cast<size_t>(63);
  void* data = std::malloc(size);
  if (data == nullptr) {
    PrintError("BlockAllocator::allocateNewBlock() Failed to allocate memory block size: %zu", size);
    return false;
  }
  currentBlock_ = blocks_.size();
  blocks_.push_back({data, size, 0});
  return true;
}

std::pair<const void*, size_t> BlockAllocator::currentBlock() const {
  if (usedSize_ == 0) {
    return {nullptr, 0};
  }
  const Block& block = blocks_[currentBlock_];
  return {block.data, block.used};
}

void BlockAllocator::waitForReferences() {
  std::unique_lock<std::mutex> lock(mutex_);
  condition_.wait(lock, [this] { return liveReferences_ == 0; });
}

void BlockAllocator::clear(size_t maxReuseSize) {
  if (blocks_.empty()) {
    return;
  }
  waitForReferences();
  currentBlock_ = 0;
  usedSize_ = 0;
  size_t total = 0;
  size_t keep = 0;
  for (; keep < blocks_.size() && total < maxReuseSize; ++keep) {
    blocks_[keep].used = 0;
    total += blocks_[keep].size;
  }
  for (size_t i = keep; i < blocks_.size(); ++i) {
    std::free(blocks_[i].data);
  }
  blocks_.resize(keep);
}

std::unique_ptr<BlockBuffer> BlockAllocator::release() {
  if (usedSize_ == 0) {
    return nullptr;
  }
  waitForReferences();
  std::vector<void*> used;
  used.reserve(currentBlock_ + 1);
  for (auto& block : blocks_) {
    if (block.used != 0) {
      used.push_back(block.data);
    } else {
      std::free(block.data);
    }
  }
  blocks_.clear();
  currentBlock_ = 0;
  usedSize_ = 0;
  return std::make_unique<BlockBuffer>(std::move(used));
}

std::shared_ptr<BlockAllocator> BlockAllocator::addReference() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto existing = selfReference_.lock()) {
    return existing;
  }
  // Not an owner: dropping the last reference only wakes the threads waiting for it. The count
  // (not the weak pointer's expiry) is what waiters test, and it changes under the mutex, so a
  // waiter cannot go on (and destroy the allocator) before this deleter has let go of it.
  ++liveReferences_;
  std::shared_ptr<BlockAllocator> reference(this, [](BlockAllocator* allocator) {
    std::lock_guard<std::mutex> lock(allocator->mutex_);
    --allocator->liveReferences_;
    allocator->condition_.notify_all();
  });
  selfReference_ = reference;
  return reference;
}

}  // namespace vexa
