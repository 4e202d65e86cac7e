#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "vexa/src/core/block_allocator.h"
#include "vexa/src/core/unique_id.h"

namespace vexa {

// The base of geometry, fragment and xfer processors. Every class draws one id for all its
// instances; the id enters program keys.
class Processor {
 public:
  virtual ~Processor() = default;
  // The class name, used in comments of the generated GLSL.
  virtual std::string name() const = 0;
  uint32_t classID() const { return classID_; }

 protected:
  explicit Processor(uint32_t classID) : classID_(classID) {}

 private:
  uint32_t classID_ = 0;
};

// The id of processor class T, drawn once per process.
template <typename T>
uint32_t ProcessorClassID() {
  static const uint32_t id = UniqueID::Next();
  return id;
}

// Constructs a T in the allocator; null when it has no memory. The owner runs the destructor.
template <typename T, typename... Args>
T* MakeInAllocator(BlockAllocator* allocator, Args&&... args) {
  // Not BlockAllocator::make: processors keep their constructors private to this function.
  void* memory = allocator == nullptr ? nullptr : allocator->allocate(sizeof(T), alignof(T));
  return memory == nullptr ? nullptr : new (memory) T(std::forward<Args>(args)...);
}

}  // namespace vexa
