// Any bytes parse without fault; every update taken has a version above nothing and a complete
// enclosure for this system, and the chosen one is never older than another.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/winsparkle/src/appcast.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto appcast = winsparkle::parseAppcast(text, &error);
  if (!appcast) {
    if (error.empty()) std::abort();
    return 0;
  }
  for (const auto& update : appcast->updates) {
    if (update.version.empty() || update.enclosure.url.empty()) std::abort();
    if (winsparkle::compareVersions(update.version, update.version) != 0) std::abort();
  }
  const auto* chosen = winsparkle::selectUpdate(*appcast, "1.0");
  if (chosen) {
    for (const auto& update : appcast->updates) {
      if (winsparkle::compareVersions(update.version, "1.0") > 0 &&
          winsparkle::compareVersions(update.version, chosen->version) > 0) {
        std::abort();
      }
    }
  }
  return 0;
}
