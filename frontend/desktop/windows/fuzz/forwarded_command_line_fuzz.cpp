// Any record a peer sends decodes within its bounds, and decoding what was encoded gives the
// text back up to its first NUL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "single_instance_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string payload(reinterpret_cast<const char*>(data), size);
  std::u16string text = tovra::decodeForwardedCommandLine(payload);
  if (text.size() > size / 2) std::abort();
  for (char16_t unit : text) {
    if (unit == 0) std::abort();
  }
  if (tovra::decodeForwardedCommandLine(tovra::encodeForwardedCommandLine(text)) != text) std::abort();
  return 0;
}
