#pragma once

#include <cstdint>
#include <memory>

namespace vexa {

class ColorSpace;

// What the WebP codec needs before decoding: the canvas size (0 when not found), the EXIF
// orientation (1 when absent) and the colour space of the ICCP chunk.
struct WebpImageInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t orientation = 1;
  std::shared_ptr<ColorSpace> colorSpace;
};

}  // namespace vexa
