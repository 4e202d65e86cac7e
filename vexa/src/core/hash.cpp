#include "vexa/src/core/hash.h"

#include <cstring>

namespace vexa {

namespace {

constexpr uint64_t kSecret[4] = {0x2d358dccaa6c78a5ull, 0x8bb84b93962eacc9ull, 0x4b33a62ed433d4a3ull,
                                 0x4d5a2da51de1aa47ull};

inline void multiply(uint64_t* a, uint64_t* b) {
  __uint128_t r = *a;
  r *= *b;
  *a = static_cast<uint64_t>(r);
  *b = static_cast<uint64_t>(r >> 64);
}

inline uint64_t mix(uint64_t a, uint64_t b) {
  multiply(&a, &b);
  return a ^ b;
}

inline uint64_t read8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

inline uint64_t read4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline uint64_t read3(const uint8_t* p, size_t k) {
  return (static_cast<uint64_t>(p[0]) << 16) | (static_cast<uint64_t>(p[k >> 1]) << 8) | p[k - 1];
}

}  // namespace

uint64_t HashBytes(const void* bytes, size_t length, uint64_t seed) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  seed ^= mix(seed ^ kSecret[0], kSecret[1]);
  uint64_t a;
  uint64_t b;
  if (length <= 16) {
    if (length >= 4) {
      a = (read4(p) << 32) | read4(p + ((length >> 3) << 2));
      b = (read4(p + length - 4) << 32) | read4(p + length - 4 - ((length >> 3) << 2));
    } else if (length > 0) {
      a = read3(p, length);
      b = 0;
    } else {
      a = b = 0;
    }
  } else {
    size_t i = length;
    if (i > 48) {
      uint64_t see1 = seed;
      uint64_t see2 = seed;
      do {
        seed = mix(read8(p) ^ kSecret[1], read8(p + 8) ^ seed);
        see1 = mix(read8(p + 16) ^ kSecret[2], read8(p + 24) ^ see1);
        see2 = mix(read8(p + 32) ^ kSecret[3], read8(p + 40) ^ see2);
        p += 48;
        i -= 48;
      } while (i > 48);
      seed ^= see1 ^ see2;
    }
    while (i > 16) {
      seed = mix(read8(p) ^ kSecret[1], read8(p + 8) ^ seed);
      i -= 16;
      p += 16;
    }
    a = read8(p + i - 16);
    b = read8(p + i - 8);
  }
  a ^= kSecret[1];
  b ^= seed;
  multiply(&a, &b);
  return mix(a ^ kSecret[0] ^ length, b ^ kSecret[1]);
}

}  // namespace vexa
