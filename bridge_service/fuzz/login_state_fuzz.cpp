// bridge_state.json is written by another program and may be half-written or hostile: the
// scanners must never crash or read outside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bridge_service/src/login_state.h"

using namespace bridge_service;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"domain", "userID", "tokenExp"}) {
    std::string value = ExtractJsonString(text, key);
    if (value.size() > text.size()) std::abort();
    ExtractJsonInt64(text, key, -1);
  }
  return 0;
}
