#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

// Reads the orientation tag (0x0112, one 16-bit value from 1 to 8) of the first directory of a
// TIFF block ("II" or "MM" byte order, as carried by EXIF). Leaves `orientation` unchanged when
// the block is malformed, truncated or holds no valid tag.
void ParseExifOrientation(const uint8_t* bytes, size_t length, int32_t* orientation);

}  // namespace vexa
