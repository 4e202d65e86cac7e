#include "vexa/src/codec/exif_orientation.h"

namespace vexa {
namespace {

uint16_t read16(const uint8_t* p, bool littleEndian) {
  return littleEndian ? static_cast<uint16_t>(p[0] | (p[1] << 8)) : static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t read32(const uint8_t* p, bool littleEndian) {
  return littleEndian ? (static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24))
                      : ((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
}

}  // namespace

void ParseExifOrientation(const uint8_t* bytes, size_t length, int32_t* orientation) {
  if (bytes == nullptr || length < 8) return;
  bool littleEndian;
  if (bytes[0] == 'I' && bytes[1] == 'I') {
    littleEndian = true;
  } else if (bytes[0] == 'M' && bytes[1] == 'M') {
    littleEndian = false;
  } else {
    return;
  }
  const uint64_t directory = read32(bytes + 4, littleEndian);
  if (length < directory + 2) return;
  const uint64_t count = read16(bytes + directory, littleEndian);
  const uint64_t fit = (length - directory - 2) / 12;
  const uint8_t* entry = bytes + directory + 2;
  for (uint64_t i = 0; i < (count < fit ? count : fit); ++i, entry += 12) {
    const uint16_t tag = read16(entry, littleEndian);
    const uint16_t type = read16(entry + 2, littleEndian);
    const uint32_t valueCount = read32(entry + 4, littleEndian);
    const uint16_t value = read16(entry + 8, littleEndian);
    if (tag == 0x0112 && type == 3 && valueCount == 1 && value >= 1 && value <= 8) {
      *orientation = value;
      return;
    }
  }
}

}  // namespace vexa
