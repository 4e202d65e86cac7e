// Classifies arbitrary bytes as an ICC profile and lists them as a display.

#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/desktop/src/editor_wrapper/platform_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)tovra::colorSpaceFromIccProfile(bytes);
  (void)tovra::monitorNameFromEdid(bytes);
  (void)tovra::displaysJsonFrom({{bytes.substr(0, 64), bytes}});
  return 0;
}
