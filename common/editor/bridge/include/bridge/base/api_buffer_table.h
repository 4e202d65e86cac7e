#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace bridge {

// The native byte buffers that the page and the engine exchange, each named by a 32-bit handle.
// Handles start at 1 and are not reused while the counter lasts; after 2^32 registrations the
// counter wraps and skips 0, the failure value and every handle still live. The table owns every
// block registered in it (malloc'd, released with free). All operations are thread-safe; the
// mutex is a leaf lock.
class ApiBufferTable {
 public:
  static constexpr uint32_t kInvalidHandle = 0xFFFFFFFFu;

  ApiBufferTable() = default;
  ~ApiBufferTable();
  ApiBufferTable(const ApiBufferTable&) = delete;
  ApiBufferTable& operator=(const ApiBufferTable&) = delete;

  // An uninitialised block of `size` bytes (0 accepted); kInvalidHandle when the heap refuses.
  uint32_t alloc(uint64_t size);
  // Takes over a malloc'd block; kInvalidHandle for a null address or a zero size. An address
  // already registered keeps its handle and gets the new size.
  uint32_t adopt(void* address, uint64_t size);
  // Releases the block; unknown handles are ignored.
  void free(uint32_t handle);
  // The block's start, null for an unknown handle. Valid until the handle is freed.
  void* get(uint32_t handle) const;
  // The block's length, 0 for an unknown handle.
  uint64_t size(uint32_t handle) const;

  // Number of live handles.
  size_t count() const;
  // Sets the next handle to issue; lets tests reach the counter's wrap.
  void setNextHandleForTesting(uint32_t next);

 private:
  uint32_t registerAddressLocked(void* address);

  mutable std::mutex mutex_;
  uint32_t nextHandle_ = 1;
  std::unordered_map<uint32_t, void*> addresses_;
  std::unordered_map<uint32_t, uint64_t> sizes_;
  std::unordered_map<void*, uint32_t> handles_;
};

}  // namespace bridge
