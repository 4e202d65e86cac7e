#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Hashing and comparison rules shared by every pooled value: the generated poolHash()/poolEquals()
// of the schema types and the entity pools' own hashes of strings, integers and property maps.
namespace Schema {

class NodeChange;

namespace pool {

inline constexpr uint64_t kFnvOffset = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;
// The hash of a value none of whose fields is present, and the start of a node change's hash.
inline constexpr uint64_t kAbsentHash = 0x14650fb0739d0383ull;
// The 32-bit golden-ratio constant, widened.
inline constexpr uint64_t kGolden = 0x9e3779b9ull;

inline uint64_t fnv(const void* data, size_t size, uint64_t h = kFnvOffset) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * kFnvPrime;
  return h;
}

// FNV-1a-64 of a name, usable when the program is built.
constexpr uint64_t fnvText(std::string_view text) {
  uint64_t h = kFnvOffset;
  for (char c : text) h = (h ^ uint64_t(static_cast<unsigned char>(c))) * kFnvPrime;
  return h;
}

template <class T>
uint64_t fnvValue(const T& value) {
  return fnv(&value, sizeof value);
}

inline uint64_t combine(uint64_t h, uint64_t v) {
  return h ^ ((h << 6) + (h >> 2) + kGolden + v);
}

inline uint64_t fold(uint64_t h, uint64_t v) {
  return (h ^ v) * kFnvPrime;
}

// An array's element count as 8 little-endian bytes.
inline uint64_t countHash(uint64_t count) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(count >> (8 * i));
  return fnv(bytes, 8);
}

// Long arrays enter a hash by a sample of at most 127 elements.
inline size_t sampleStep(size_t count) {
  return count > 64 ? count / 64 : 1;
}

// +0.0 and -0.0 hash alike (they compare equal); every other value by its bits.
inline uint64_t floatHash(float f) {
  if (f == 0.0f) f = 0.0f;
  return fnvValue(f);
}

// Floating-point equality, except that a NaN equals a NaN of the same bits: a value holding a
// NaN must find itself in its pool, or every intern of it would append another copy.
inline bool floatsEqual(float a, float b) {
  if (a == b) return true;
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y;
}

}  // namespace pool

// The pool hash and equality of any pooled schema value; node changes compare their entries.
template <class T>
uint64_t poolHashOf(const T& value) {
  return value.poolHash();
}
template <class T>
bool poolEqualsOf(const T& a, const T& b) {
  return a.poolEquals(b);
}
uint64_t poolHashOf(const NodeChange& value);
bool poolEqualsOf(const NodeChange& a, const NodeChange& b);

}  // namespace Schema
