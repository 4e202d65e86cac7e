#include "vexa/src/core/utf.h"

namespace vexa {

int32_t UTF::NextUTF8(const char** cursor, const char* end) {
  const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
  const auto* stop = reinterpret_cast<const uint8_t*>(end);
  if (p >= stop) {
    return -1;
  }
  uint8_t lead = *p;
  int extra;
  int32_t value;
  int32_t minimum;
  if (lead < 0x80) {
    *cursor += 1;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    value = lead & 0x1F;
    minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    value = lead & 0x0F;
    minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    value = lead & 0x07;
    minimum = 0x10000;
  } else {
    *cursor += 1;
    return -1;
  }
  if (stop - p <= extra) {
    *cursor += 1;
    return -1;
  }
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      *cursor += 1;
      return -1;
    }
    value = (value << 6) | (p[i] & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    *cursor += 1;
    return -1;
  }
  *cursor += 1 + extra;
  return value;
}

}  // namespace vexa
