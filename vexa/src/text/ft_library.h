#pragma once

#include <ft2build.h>

#include <cstddef>
#include <mutex>
#include FT_FREETYPE_H

namespace vexa {

// The process-wide FreeType library, created on first use and never released.
class FTLibrary {
 public:
  static FT_Library Get();
  // Held while a face is opened or closed on the shared library. Never taken while a typeface's
  // face lock is held.
  static std::mutex& FaceLock();
};

// A 256-level gray bitmap over caller memory, for FreeType to render coverage into.
FT_Bitmap MakeCoverageBitmap(void* pixels, int width, int height, size_t rowBytes);

}  // namespace vexa
