#include "entity/src/position/decimal.h"

#include <algorithm>
#include <sstream>

#include "absl/log/log.h"

namespace entity {
namespace {

constexpr char kSpace = ' ';

// Any two byte strings: a string between them byte-wise, not kept inside the digit alphabet.
std::string byteMiddle(const std::string& a, const std::string& b) {
  if (a == b) return a;
  const std::string& lo = a < b ? a : b;
  const std::string& hi = a < b ? b : a;
  std::string out;
  size_t i = 0;
  while (i < lo.size() && i < hi.size() && lo[i] == hi[i]) out.push_back(lo[i++]);
  int x = i < lo.size() ? int(uint8_t(lo[i])) : 0;
  int y = int(uint8_t(hi[i]));  // hi is longer than the common prefix since lo sorts first
  if (y - x >= 2) {
    out.push_back(char(x + (y - x) / 2));
    return out;
  }
  return lo + "O";
}

}  // namespace

std::string Decimal::hexDump(const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 15]);
    out.push_back(' ');
  }
  return out;
}

int Decimal::compare(const Decimal& o) const {
  return digits_.compare(o.digits_) < 0 ? -1 : (digits_ == o.digits_ ? 0 : 1);
}

Decimal Decimal::next() const {
  const char top = topDigit();
  std::string d = digits_;
  bool allTop = std::all_of(d.begin(), d.end(), [&](char c) { return c == top; });
  if (allTop) return Decimal(base_, d + "!");
  for (size_t i = d.size(); i-- > 0;) {
    if (uint8_t(d[i]) < uint8_t(top)) {
      ++d[i];
      break;
    }
    d[i] = kSpace;
  }
  return Decimal(base_, std::move(d));
}

Decimal Decimal::prev() const {
  std::string d = digits_;
  if (d.empty()) return *this;
  const char top = topDigit();
  if (d.back() == '!' && std::all_of(d.begin(), d.end() - 1, [](char c) { return c == kSpace; })) {
    d.back() = kSpace;
    d.push_back(top);
    return Decimal(base_, std::move(d));
  }
  if (std::all_of(d.begin(), d.end(), [](char c) { return c == kSpace; })) {
    d.pop_back();
    return Decimal(base_, std::move(d));
  }
  for (size_t i = d.size(); i-- > 0;) {
    if (uint8_t(d[i]) >= uint8_t('!')) {
      --d[i];
      break;
    }
    d[i] = top;
  }
  return Decimal(base_, std::move(d));
}

Decimal Decimal::upperBound() const {
  const char top = topDigit();
  size_t n = 0;
  while (n < digits_.size() && digits_[n] == top) ++n;
  return Decimal(base_, std::string(n + 1, top));
}

Decimal Decimal::middleOf(const Decimal& other) const {
  const std::string& a = digits_;
  const std::string& b = other.digits_;
  const bool aFirst = a.compare(b) <= 0;
  const std::string& lo = aFirst ? a : b;
  const std::string& hi = aFirst ? b : a;
  const int base = base_;
  const uint8_t top = uint8_t(topDigit());

  std::string out;
  bool borrow = false;
  bool split = false;
  const size_t len = std::max(lo.size(), hi.size());
  for (size_t i = 0; i < len || borrow; ++i) {
    uint8_t l = i < lo.size() ? uint8_t(lo[i]) : uint8_t(kSpace);
    uint8_t r = i < hi.size() ? uint8_t(hi[i]) : uint8_t(kSpace);
    if (l < uint8_t(kSpace) || l > top || r < uint8_t(kSpace) || r > top) {
      std::string fallback = byteMiddle(a, b);
      LOG(ERROR) << "Decimal::middleOf invalid digit detected, using byte-level fallback."
                 << " lhs hex: " << hexDump(a) << ", rhs hex: " << hexDump(b)
                 << ", result hex: " << hexDump(fallback) << ", base: " << base;
      return Decimal(base_, std::move(fallback));
    }
    int d = int(r) - int(l);
    const bool hadBorrow = borrow;
    if (borrow) {
      d += base;
      borrow = false;
    }
    if (d == 0) {
      out.push_back(char(l));
      continue;
    }
    if (d == 1) {
      out.push_back(char(l));
      borrow = true;
      continue;
    }
    if (d < 2 || d > 2 * base - 1) {
      LOG(FATAL) << "Invalid digit diff: " << d << ", i: " << i << ", lhs_digit: " << char(l)
                 << ", rhs_digit: " << char(r) << ", borrow: " << (hadBorrow ? 1 : 0) << ", min_value: " << lo
                 << " (hex: " << hexDump(lo) << ")"
                 << ", max_value: " << hi << " (hex: " << hexDump(hi) << ")"
                 << ", base: " << base;
    }
    out.push_back(char(l + d / 2));
    split = true;
    break;
  }
  if (split) {
    int carry = 0;
    for (size_t i = out.size(); i-- > 0;) {
      int v = int(uint8_t(out[i])) + carry;
      if (v > int(top)) {
        v -= base;
        carry = 1;
      } else {
        carry = 0;
      }
      out[i] = char(v);
    }
  }
  return Decimal(base_, std::move(out));
}

std::ostream& operator<<(std::ostream& os, const Decimal& d) {
  return os << d.digits() << "(base " << d.base() << ")";
}

}  // namespace entity
