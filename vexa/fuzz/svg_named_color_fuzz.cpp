// Colour keywords come from SVG attribute values: any text (NUL-terminated here, as the
// attribute parser hands it over) finds a keyword that is all of it, or nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexa/src/svg/svg_named_color.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  vexa::Color color;
  const char* end = vexa::FindNamedColor(text.c_str(), &color);
  if (end == nullptr) return 0;
  if (*end != '\0' || end == text.c_str() || !(color.alpha == 1.0f)) std::abort();
  return 0;
}
