// Any text read as a tab list parses without fault, and what was read writes and reads back the
// same.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tab_config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  tovra::TabConfig config = tovra::parseTabConfig(text);
  std::string compact = tovra::tabStateJson(config);
  tovra::TabConfig again = tovra::parseTabConfig(compact);
  if (tovra::tabStateJson(again) != compact) std::abort();
  if (again.tabInfoList.size() != config.tabInfoList.size()) std::abort();
  tovra::TabConfig fromFile = tovra::parseTabConfig(tovra::tabConfigFileText(config));
  if (tovra::tabStateJson(fromFile) != compact) std::abort();
  return 0;
}
