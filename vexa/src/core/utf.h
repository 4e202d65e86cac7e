#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vexa {

class UTF {
 public:
  // Decodes one code point starting at *cursor (before end) and moves the cursor past it.
  // Returns -1, with the cursor moved to the end, for a malformed lead byte (0x80-0xC1,
  // 0xF5-0xFF), a missing or bad continuation byte, an overlong form, an encoded surrogate, a
  // value past U+10FFFF, or an exhausted cursor; -1 without change for a null cursor or end.
  static int32_t NextUTF8(const char** cursor, const char* end);
  // The number of code points in length bytes of UTF-8: -1 for null data, a lead byte outside
  // 0x00-0x7F and 0xC2-0xF4, a sequence cut off by the end or a continuation byte outside
  // 0x80-0xBF; 0 for a length of 0 or less.
  static int CountUTF8(const char* data, ptrdiff_t length);
  // The encodings of one code point; empty at or above 0x110000. Surrogate values are encoded
  // like any other.
  static std::string ToUTF8(uint32_t codePoint);
  static std::u16string ToUTF16(uint32_t codePoint);
};

}  // namespace vexa
