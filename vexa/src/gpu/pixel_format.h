#pragma once

#include <cstddef>
#include <cstdint>

namespace vexa {

enum class PixelFormat : uint32_t {
  Unknown = 0,
  ALPHA_8 = 1,
  GRAY_8 = 2,
  RG_88 = 3,
  RGBA_8888 = 4,
  BGRA_8888 = 5,
  // Only the depth-stencil attachments of render targets use it.
  DEPTH24_STENCIL8 = 6,
};

enum class ImageOrigin : uint32_t { TopLeft = 0, BottomLeft = 1 };

enum class ColorType : int32_t;

// 1, 1, 2, 4, 4 for the colour formats; 0 for anything else.
size_t PixelFormatBytesPerPixel(PixelFormat format);
ColorType PixelFormatToColorType(PixelFormat format);
PixelFormat ColorTypeToPixelFormat(ColorType colorType);
// The pixel format of a glyph atlas of mask format 0 (alpha), 1 (RGBA) or 2 (BGRA).
PixelFormat MaskFormatToPixelFormat(int maskFormat);

}  // namespace vexa
