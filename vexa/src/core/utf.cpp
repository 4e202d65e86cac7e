#include "vexa/src/core/utf.h"

namespace vexa {

int32_t UTF::NextUTF8(const char** cursor, const char* end) {
  if (cursor == nullptr || end == nullptr) {
    return -1;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(*cursor);
  const auto* stop = reinterpret_cast<const uint8_t*>(end);
  if (p == nullptr || p >= stop) {
    *cursor = end;
    return -1;
  }
  uint8_t lead = *p;
  if (lead < 0x80) {
    *cursor += 1;
    return lead;
  }
  int extra;
  int32_t value;
  int32_t mask;
  if (lead < 0xC2 || lead > 0xF4) {
    *cursor = end;
    return -1;
  } else if (lead < 0xE0) {
    extra = 1;
    value = lead & 0x1F;
    mask = 0x7FF;
  } else if (lead < 0xF0) {
    extra = 2;
    value = lead & 0x0F;
    mask = 0xFFFF;
  } else {
    extra = 3;
    value = lead & 0x07;
    mask = 0x1FFFFF;
  }
  for (int i = 1; i <= extra; ++i) {
    if (stop - p <= i || (p[i] & 0xC0) != 0x80) {
      *cursor = end;
      return -1;
    }
    value = (value << 6) | (p[i] & 0x3F);
  }
  value &= mask;
  // Overlong forms, encoded surrogates and values past U+10FFFF are malformed like any other
  // bad sequence: a decoder that accepted them would let two byte strings name one text.
  const bool overlong = (extra == 2 && value < 0x800) || (extra == 3 && value < 0x10000);
  if (overlong || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
    *cursor = end;
    return -1;
  }
  *cursor += 1 + extra;
  return value;
}

int UTF::CountUTF8(const char* data, ptrdiff_t length) {
  if (data == nullptr) {
    return -1;
  }
  const auto* p = reinterpret_cast<const uint8_t*>(data);
  const auto* stop = p + (length > 0 ? length : 0);
  int count = 0;
  while (p < stop) {
    uint8_t lead = *p;
    int size;
    if (lead < 0x80) {
      size = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      size = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      size = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      size = 4;
    } else {
      return -1;
    }
    if (stop - p < size) {
      return -1;
    }
    for (int i = 1; i < size; ++i) {
      if ((p[i] & 0xC0) != 0x80) {
        return -1;
      }
    }
    p += size;
    ++count;
  }
  return count;
}

std::string UTF::ToUTF8(uint32_t codePoint) {
  std::string out;
  if (codePoint >= 0x110000) {
    return out;
  }
  if (codePoint < 0x80) {
    out.push_back(static_cast<char>(codePoint));
  } else if (codePoint < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else if (codePoint < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
  }
  return out;
}

std::u16string UTF::ToUTF16(uint32_t codePoint) {
  std::u16string out;
  if (codePoint >= 0x110000) {
    return out;
  }
  if (codePoint < 0x10000) {
    out.push_back(static_cast<char16_t>(codePoint));
  } else {
    out.push_back(static_cast<char16_t>((codePoint >> 10) + 0xD7C0));
    out.push_back(static_cast<char16_t>((codePoint & 0x3FF) | 0xDC00));
  }
  return out;
}

}  // namespace vexa
