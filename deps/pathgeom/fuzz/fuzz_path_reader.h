#pragma once

// Builds paths from fuzzer bytes. Each command byte picks a verb; coordinates come either as raw
// floats (so NaN, infinities and huge values reach the library) or as small byte values.

#include <cstdint>
#include <cstring>

#include "pathgeom/path.h"

namespace pathgeom::fuzz {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return pos_ >= size_; }
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  float coord() {
    uint8_t mode = byte();
    if (mode & 0x80) {
      float f = 0;
      uint8_t raw[4] = {byte(), byte(), byte(), byte()};
      std::memcpy(&f, raw, 4);
      return f;
    }
    return static_cast<float>(byte()) * 0.5f;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Reads up to maxVerbs verbs; stops at a zero command byte.
inline Path readPath(ByteReader& r, int maxVerbs = 64) {
  Path p;
  for (int i = 0; i < maxVerbs && !r.empty(); ++i) {
    uint8_t cmd = r.byte();
    if (cmd == 0) break;
    switch (cmd % 9) {
      case 0:
        p.moveTo(r.coord(), r.coord());
        break;
      case 1:
      case 2:
        p.lineTo(r.coord(), r.coord());
        break;
      case 3:
        p.quadTo(r.coord(), r.coord(), r.coord(), r.coord());
        break;
      case 4: {
        float x1 = r.coord(), y1 = r.coord(), x2 = r.coord(), y2 = r.coord();
        p.conicTo(x1, y1, x2, y2, r.coord() * 0.05f);
        break;
      }
      case 5: {
        float x1 = r.coord(), y1 = r.coord(), x2 = r.coord(), y2 = r.coord();
        p.cubicTo(x1, y1, x2, y2, r.coord(), r.coord());
        break;
      }
      case 6:
        p.close();
        break;
      case 7:
        p.addCircle(r.coord(), r.coord(), r.coord());
        break;
      default: {
        float l = r.coord(), t = r.coord();
        p.addRect(Rect::MakeLTRB(l, t, l + r.coord(), t + r.coord()),
                  (cmd & 16) ? Direction::CCW : Direction::CW, cmd >> 5);
        break;
      }
    }
  }
  p.setFillType(static_cast<FillType>(r.byte() & 3));
  return p;
}

}  // namespace pathgeom::fuzz
