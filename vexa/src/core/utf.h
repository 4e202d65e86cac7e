#pragma once

#include <cstdint>

namespace vexa {

class UTF {
 public:
  // Decodes one code point starting at *cursor (before end) and moves the cursor past it.
  // Returns -1, with the cursor moved to the end, for a malformed lead byte (0x80-0xC1,
  // 0xF5-0xFF), a missing or bad continuation byte, an overlong form, an encoded surrogate, a
  // value past U+10FFFF, or an exhausted cursor; -1 without change for a null cursor or end.
  static int32_t NextUTF8(const char** cursor, const char* end);
};

}  // namespace vexa
