#include "vexa/src/text/ft_library.h"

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

}  // namespace vexa
