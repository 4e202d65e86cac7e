#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace entity {

// A set of node field numbers: 1 to 427 map to their own bit, the extra keys 10000 to 10007 to
// bits 480 to 487; any other number has no bit and is never in a set. A plain 64-byte value.
class ProKeyBitSet {
 public:
  static constexpr uint32_t kWords = 8;
  static constexpr uint32_t kLastField = 427;
  static constexpr uint32_t kFirstExtraKey = 10000;
  static constexpr uint32_t kLastExtraKey = 10007;
  static constexpr uint32_t kExtraKeyOffset = 9520;

  constexpr ProKeyBitSet() = default;
  ProKeyBitSet(std::initializer_list<uint32_t> fields) {
    for (uint32_t f : fields) add(f);
  }
  explicit ProKeyBitSet(const std::vector<uint32_t>& fields) {
    for (uint32_t f : fields) add(f);
  }

  // The bit of a field number, or -1 when it has none.
  static constexpr int bitOf(uint32_t field) {
    if (field >= 1 && field <= kLastField) return int(field);
    if (field >= kFirstExtraKey && field <= kLastExtraKey) return int(field - kExtraKeyOffset);
    return -1;
  }
  static constexpr uint32_t fieldOfBit(int bit) {
    return bit < int(kFirstExtraKey - kExtraKeyOffset) ? uint32_t(bit) : uint32_t(bit) + kExtraKeyOffset;
  }

  bool test(uint32_t field) const {
    int b = bitOf(field);
    return b >= 0 && (words_[b >> 6] >> (b & 63)) & 1;
  }
  bool has(uint32_t field) const { return test(field); }
  void add(uint32_t field) {
    int b = bitOf(field);
    if (b >= 0) words_[b >> 6] |= uint64_t(1) << (b & 63);
  }
  void remove(uint32_t field) {
    int b = bitOf(field);
    if (b >= 0) words_[b >> 6] &= ~(uint64_t(1) << (b & 63));
  }
  void clear() { words_ = {}; }
  ProKeyBitSet& operator|=(const ProKeyBitSet& o) {
    for (uint32_t i = 0; i < kWords; ++i) words_[i] |= o.words_[i];
    return *this;
  }
  friend ProKeyBitSet operator|(ProKeyBitSet a, const ProKeyBitSet& b) { return a |= b; }
  bool empty() const {
    for (uint64_t w : words_) {
      if (w) return false;
    }
    return true;
  }
  bool operator==(const ProKeyBitSet& o) const { return words_ == o.words_; }
  const std::array<uint64_t, kWords>& words() const { return words_; }

  // Calls fn(field) for every field in ascending bit order; fn may return false to stop.
  template <class Fn>
  void forEach(Fn&& fn) const {
    for (uint32_t w = 0; w < kWords; ++w) {
      uint64_t bits = words_[w];
      while (bits) {
        int b = int(w * 64) + std::countr_zero(bits);
        bits &= bits - 1;
        if constexpr (std::is_same_v<decltype(fn(uint32_t{})), bool>) {
          if (!fn(fieldOfBit(b))) return;
        } else {
          fn(fieldOfBit(b));
        }
      }
    }
  }
  std::vector<uint32_t> fields() const {
    std::vector<uint32_t> out;
    forEach([&](uint32_t f) { out.push_back(f); });
    return out;
  }

 private:
  std::array<uint64_t, kWords> words_{};
};

// The key groups of shared styles, by style type (1 fill, 2 stroke, 3 text, 4 effect, 6 grid).
const ProKeyBitSet& textStyleFontKeys();
const ProKeyBitSet& textStyleKeys();
// The fields holding a style's value on the style node; empty for any other type.
const ProKeyBitSet& styleValueKeys(uint32_t styleType);
// The fields a style drives on the nodes using it; empty for any other type.
const ProKeyBitSet& styleTargetKeys(uint32_t styleType);
// Style types in the order code visiting every type walks them.
const std::vector<uint32_t>& styleTypesInOrder();
// True when `keys` holds a field of the style type's value group.
bool styleTouchesKeys(const ProKeyBitSet& keys, uint32_t styleType);

}  // namespace entity
