// ICC profiles arrive inside image files from outside: parsing must reject anything malformed
// without crashing, and whatever is accepted must write a profile that Little CMS reads again.
// (It need not come back as the same colour space: s15Fixed16 rounding can push an extreme
// curve past the edge of validity.)
#include <cstddef>
#include <cstdint>

#include "vexa/src/core/color_space.h"
#include "vexa/src/core/data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto colorSpace = vexa::ColorSpace::MakeFromICC(data, size);
  if (colorSpace == nullptr) {
    return 0;
  }
  auto profile = colorSpace->toICCProfile();
  colorprofile::Profile reparsed;
  if (profile == nullptr || !colorprofile::parse(profile->data(), profile->size(), &reparsed)) {
    __builtin_trap();
  }
  return 0;
}
