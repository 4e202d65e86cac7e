#pragma once
// The tab list of the main window: its JSON forms, and the file that keeps it between runs.

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

struct TabInfo {
  int64_t id = -1;  // -1: the home tab; a document tab carries its file id
  std::string url;
  std::string name;
};

struct TabConfig {
  int32_t selectedIndex = 0;
  std::vector<TabInfo> tabInfoList;
};

// The compact form: {"selectedIndex":1,"tabInfoList":[{"id":-1,"name":"Home","url":"…"}]}.
// Text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes.
std::string tabStateJson(const TabConfig& config);
// The file form: indented by two spaces, CR LF line ends, no line end after the last brace.
std::string tabConfigFileText(const TabConfig& config);
// Reads one JSON text of the tab list; the start value (index 0, no tabs) for anything else.
TabConfig parseTabConfig(const std::string& text);
// Reads the file; the start value when it is missing, unreadable or malformed.
TabConfig loadTabConfig(const std::string& path);
// True when the file could be written.
bool writeTabConfig(const TabConfig& config, const std::string& path);
// "<cache root>/tabConfig.json"; empty when there is no local application data folder.
std::string tabConfigPath();

}  // namespace tovra
