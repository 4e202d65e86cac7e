#include "bridge/include/bridge/base/api_buffer_table.h"

#include <cstdlib>

namespace bridge {

ApiBufferTable::~ApiBufferTable() {
  for (auto& [handle, address] : addresses_) std::free(address);
}

uint32_t ApiBufferTable::registerAddressLocked(void* address) {
  if (auto it = handles_.find(address); it != handles_.end()) return it->second;
  // Past a wrap of the counter, 0, the failure value and live handles are never issued.
  while (nextHandle_ == 0 || nextHandle_ == kInvalidHandle || addresses_.count(nextHandle_) ||
         sizes_.count(nextHandle_)) {
    ++nextHandle_;
  }
  const uint32_t handle = nextHandle_++;
  handles_.emplace(address, handle);
  return handle;
}

uint32_t ApiBufferTable::alloc(uint64_t size) {
  void* block = std::malloc(static_cast<size_t>(size));
  if (!block) return kInvalidHandle;
  std::lock_guard lock(mutex_);
  const uint32_t handle = registerAddressLocked(block);
  addresses_[handle] = block;
  sizes_[handle] = size;
  return handle;
}

uint32_t ApiBufferTable::adopt(void* address, uint64_t size) {
  if (!address || size == 0) return kInvalidHandle;
  std::lock_guard lock(mutex_);
  const uint32_t handle = registerAddressLocked(address);
  addresses_[handle] = address;
  sizes_[handle] = size;
  return handle;
}

void ApiBufferTable::free(uint32_t handle) {
  std::lock_guard lock(mutex_);
  if (auto it = addresses_.find(handle); it != addresses_.end()) {
    void* address = it->second;
    addresses_.erase(it);
    std::free(address);
    if (auto at = handles_.find(address); at != handles_.end()) handles_.erase(at);
  }
  sizes_.erase(handle);
}

void* ApiBufferTable::get(uint32_t handle) const {
  std::lock_guard lock(mutex_);
  if (!sizes_.count(handle)) return nullptr;
  auto it = addresses_.find(handle);
  return it == addresses_.end() ? nullptr : it->second;
}

uint64_t ApiBufferTable::size(uint32_t handle) const {
  std::lock_guard lock(mutex_);
  auto it = sizes_.find(handle);
  return it == sizes_.end() ? 0 : it->second;
}

size_t ApiBufferTable::count() const {
  std::lock_guard lock(mutex_);
  return addresses_.size();
}

void ApiBufferTable::setNextHandleForTesting(uint32_t next) {
  std::lock_guard lock(mutex_);
  nextHandle_ = next;
}

}  // namespace bridge
