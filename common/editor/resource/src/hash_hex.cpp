#include "resource/src/hash_hex.h"

namespace resource {

namespace {
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

std::vector<uint8_t> hash_from_hex(const std::string& text) {
  constexpr size_t kDigits = 40;
  if (text.size() != kDigits) return {};
  std::vector<uint8_t> out(kDigits / 2);
  for (size_t i = 0; i < out.size(); ++i) {
    const int hi = digitValue(text[2 * i]);
    const int lo = digitValue(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return {};
    out[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return out;
}

}  // namespace resource
