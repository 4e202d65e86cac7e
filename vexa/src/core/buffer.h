#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vexa {

class Data;

// An owned, growable-by-replacement byte block with one holder. The size is non-zero only while
// the bytes exist; allocation failure leaves the buffer empty instead of throwing.
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(size_t length);
  ~Buffer();

  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;

  // Frees what the buffer holds, then allocates `length` bytes; false for 0 or failure.
  bool alloc(size_t length);
  // Hands the bytes to a new Data block (freed when the block goes) and empties the buffer; null
  // when the buffer is empty.
  std::shared_ptr<Data> release();

  uint8_t* bytes() { return bytes_; }
  const uint8_t* bytes() const { return bytes_; }
  void* data() { return bytes_; }
  const void* data() const { return bytes_; }
  size_t size() const { return size_; }
  bool isEmpty() const { return size_ == 0; }

 private:
  void reset();

  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

}  // namespace vexa
