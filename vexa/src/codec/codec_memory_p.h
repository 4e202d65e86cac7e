#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "vexa/src/core/data.h"

namespace vexa {

// Frees the malloc'd blocks of one decode or encode on every path out of it.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using MallocBlock = std::unique_ptr<void, FreeDeleter>;

// An encoder's output: one heap block grown with realloc to exactly its new length on every
// append. The owner frees `bytes` or hands them to a Data block that frees them.
struct GrowingBlock {
  uint8_t* bytes = nullptr;
  size_t size = 0;

  // False, with the block unchanged, when it cannot grow.
  bool append(const void* data, size_t length) {
    if (length == 0) return true;
    auto* grown = static_cast<uint8_t*>(std::realloc(bytes, size + length));
    if (grown == nullptr) return false;
    std::memcpy(grown + size, data, length);
    bytes = grown;
    size += length;
    return true;
  }
};

// Hands a malloc'd block to a new Data that frees it. The block is freed here when no Data can be
// made, and when it is empty (an empty Data never calls its release procedure).
inline std::shared_ptr<Data> AdoptMallocBlock(void* bytes, size_t size) {
  auto data = Data::MakeAdopted(bytes, size, Data::FreeProc, nullptr);
  if (data == nullptr || size == 0) std::free(bytes);
  return data;
}

// The encoded bytes of a codec: the block it was made from, else the whole file at `path` read
// again; null when it has neither or the file cannot be read.
inline std::shared_ptr<Data> EncodedBytes(const std::shared_ptr<Data>& data, const std::string& path) {
  if (data != nullptr) return data;
  if (!path.empty()) return Data::MakeFromFile(path);
  return nullptr;
}

}  // namespace vexa
