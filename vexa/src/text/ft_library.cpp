#include "vexa/src/text/ft_library.h"

#include FT_BITMAP_H

namespace vexa {

FT_Library FTLibrary::Get() {
  static FT_Library library = [] {
    FT_Library created = nullptr;
    if (FT_Init_FreeType(&created) != 0) {
      return static_cast<FT_Library>(nullptr);
    }
    return created;
  }();
  return library;
}

std::mutex& FTLibrary::FaceLock() {
  // Leaked on purpose: faces may be closed by static destructors after this would be gone.
  static auto* lock = new std::mutex();
  return *lock;
}

FT_Bitmap MakeCoverageBitmap(void* pixels, int width, int height, size_t rowBytes) {
  FT_Bitmap bitmap;
  FT_Bitmap_Init(&bitmap);
  bitmap.rows = static_cast<unsigned>(height);
  bitmap.width = static_cast<unsigned>(width);
  bitmap.pitch = static_cast<int>(rowBytes);
  bitmap.buffer = static_cast<unsigned char*>(pixels);
  bitmap.num_grays = 256;
  bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
  return bitmap;
}

}  // namespace vexa
