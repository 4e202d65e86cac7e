// Identifier and GUID texts as they arrive from the page: whatever the bytes, the parsers answer
// without faults, and a text they accept prints back to itself up to leading zeros.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "absl/log/globals.h"
#include "entity/src/utils/node_id_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    absl::SetMinLogLevel(absl::LogSeverityAtLeast::kWarning);
    return true;
  }();
  (void)quiet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  entity::NodeIdPtr id = entity::convertNodeId(text);
  if (!id) std::abort();
  const std::string printed = entity::nodeIdToString(id);
  if (entity::convertNodeId(printed)->record() != id->record()) std::abort();
  if (auto guid = entity::parseGuid(text)) {
    if (entity::convertNodeId(entity::formatGuid(*guid))->record() != id->record()) std::abort();
  }
  return 0;
}
