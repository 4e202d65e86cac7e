#pragma once

#include <cstdint>

namespace vexa {

class UTF {
 public:
  // Decodes one code point starting at *cursor (before end) and moves the cursor past it.
  // Returns -1 for an invalid, overlong, surrogate or truncated sequence; the cursor then moves
  // past one byte so that decoding can resume.
  static int32_t NextUTF8(const char** cursor, const char* end);
};

}  // namespace vexa
