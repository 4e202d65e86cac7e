#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "schema/src/value_hash.h"

namespace entity {

// The entries of a property map (field number, value id), ascending by field number: the values
// of the property-map pool.
using PropertyMapEntries = std::vector<std::pair<uint32_t, uint32_t>>;

// How a pool hashes and compares its values. Schema types use their generated poolHash() and
// poolEquals(); strings, 64-bit integers and property maps have their own rules.
template <class T>
struct PoolTraits {
  static uint64_t hash(const T& value) { return Schema::poolHashOf(value); }
  static bool equal(const T& stored, const T& candidate) { return Schema::poolEqualsOf(stored, candidate); }
  static size_t ownedBytes(const T&) { return 0; }
};

template <>
struct PoolTraits<std::string> {
  static uint64_t hash(const std::string& s) { return Schema::pool::fnv(s.data(), s.size()); }
  static bool equal(const std::string& a, const std::string& b) { return a == b; }
  static size_t ownedBytes(const std::string& s) { return s.capacity() + 1; }
};

struct LargeScalarTraits {
  static uint64_t hashBits(uint64_t v) {
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
    uint64_t h = Schema::pool::fnv(bytes, 8) * 0x9e3779b97f4a7c15ull;
    return h ^ (h >> 32);
  }
};

template <>
struct PoolTraits<int64_t> {
  static uint64_t hash(int64_t v) { return LargeScalarTraits::hashBits(uint64_t(v)); }
  static bool equal(int64_t a, int64_t b) { return a == b; }
  static size_t ownedBytes(int64_t) { return 0; }
};

template <>
struct PoolTraits<uint64_t> {
  static uint64_t hash(uint64_t v) { return LargeScalarTraits::hashBits(v); }
  static bool equal(uint64_t a, uint64_t b) { return a == b; }
  static size_t ownedBytes(uint64_t) { return 0; }
};

template <>
struct PoolTraits<PropertyMapEntries> {
  static uint64_t hash(const PropertyMapEntries& m) {
    uint64_t h = Schema::pool::kAbsentHash;
    for (const auto& [a, b] : m) {
      h = (h ^ uint64_t(a)) * Schema::pool::kFnvPrime;
      h = (h ^ uint64_t(b)) * Schema::pool::kFnvPrime;
    }
    return h;
  }
  static bool equal(const PropertyMapEntries& a, const PropertyMapEntries& b) { return a == b; }
  static size_t ownedBytes(const PropertyMapEntries&) { return 0; }
};

}  // namespace entity
