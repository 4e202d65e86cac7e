#pragma once

#include <cstdint>
#include <ostream>
#include <string>

namespace entity {

// A fractional position key: a base-95 fraction whose digits are the bytes ' ' (0) to '~' (94),
// most significant first. Keys order by plain byte comparison of their digits, and between any
// two different keys a new one can be made. Every operation returns a new key.
class Decimal {
 public:
  static constexpr int8_t kBase = 95;

  Decimal() : base_(kBase), digits_("O") {}
  explicit Decimal(const std::string& digits) : base_(kBase), digits_(digits) {}
  explicit Decimal(std::string&& digits) : base_(kBase), digits_(std::move(digits)) {}
  Decimal(const Decimal&) = default;
  Decimal& operator=(const Decimal&) = default;
  Decimal(Decimal&& other) noexcept : base_(other.base_), digits_(std::move(other.digits_)) {
    other.base_ = 0;
    other.digits_.clear();
  }
  Decimal& operator=(Decimal&& other) noexcept {
    if (this != &other) {
      base_ = other.base_;
      digits_ = std::move(other.digits_);
      other.base_ = 0;
      other.digits_.clear();
    }
    return *this;
  }

  static Decimal min() { return Decimal(std::string(1, ' ')); }
  static Decimal max() { return Decimal(std::string(1, '~')); }

  // A key after this one: the last digit below '~' raised, the '~' digits after it turned to ' ';
  // a key of only '~' digits (or none) gets '!' appended.
  Decimal next() const;
  // A key before this one: the last digit above ' ' lowered, the ' ' digits after it turned to
  // '~'. A key of only ' ' digits has no smaller key of the same length; it loses its last digit,
  // the one key that still sorts before it (the empty key stays empty).
  Decimal prev() const;
  // The shortest key of only '~' digits that sorts after this one.
  Decimal upperBound() const;
  // A key between this one and `other`, in either order.
  Decimal middleOf(const Decimal& other) const;

  bool operator<(const Decimal& o) const { return compare(o) < 0; }
  bool operator>(const Decimal& o) const { return compare(o) > 0; }
  bool operator>=(const Decimal& o) const { return compare(o) >= 0; }
  bool operator<=(const Decimal& o) const { return compare(o) <= 0; }
  bool operator==(const Decimal& o) const { return digits_ == o.digits_; }
  bool operator!=(const Decimal& o) const { return digits_ != o.digits_; }

  const std::string& digits() const { return digits_; }
  int base() const { return base_; }

  // Each byte as two lowercase hex digits and a space.
  static std::string hexDump(const std::string& bytes);

 private:
  Decimal(int8_t base, std::string digits) : base_(base), digits_(std::move(digits)) {}
  int compare(const Decimal& o) const;
  char topDigit() const { return char(base_ + 31); }

  int8_t base_;
  std::string digits_;
};

std::ostream& operator<<(std::ostream& os, const Decimal& d);

}  // namespace entity
