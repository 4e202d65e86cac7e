#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa {

// A growable list of 32-bit words used as a hash key; floats are written by their bit pattern.
class BytesKey {
 public:
  BytesKey() = default;
  explicit BytesKey(size_t reserve) { values_.reserve(reserve); }

  void write(uint32_t value) { values_.push_back(value); }
  void write(int value) { values_.push_back(static_cast<uint32_t>(value)); }
  void write(float value);

  const uint32_t* data() const { return values_.data(); }
  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  friend bool operator==(const BytesKey& a, const BytesKey& b) { return a.values_ == b.values_; }
  friend bool operator!=(const BytesKey& a, const BytesKey& b) { return !(a == b); }

 private:
  std::vector<uint32_t> values_;
};

// The hash of the maps keyed by a BytesKey: 0 for an empty key.
struct BytesKeyHasher {
  size_t operator()(const BytesKey& key) const;
};

}  // namespace vexa
