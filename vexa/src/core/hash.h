#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

// wyhash (final version 4, default secret) of `length` bytes. Stable across runs and machines of
// the same endianness; callers that need 32 bits keep the low half.
uint64_t HashBytes(const void* bytes, size_t length, uint64_t seed = 0);

}  // namespace vexa
