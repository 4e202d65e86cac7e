#include "tab_config.h"

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_config.h"

namespace tovra {
namespace {

using nlohmann::json;

json toJson(const TabConfig& config) {
  json list = json::array();
  for (const TabInfo& tab : config.tabInfoList) {
    list.push_back(json{{"id", tab.id}, {"name", tab.name}, {"url", tab.url}});
  }
  return json{{"selectedIndex", config.selectedIndex}, {"tabInfoList", std::move(list)}};
}

// A JSON number or boolean as an integer: fractions truncated toward zero, values beyond the
// target's range clamped, NaN as 0.
template <class Int>
bool readInteger(const json& value, Int& out) {
  if (value.is_boolean()) {
    out = value.get<bool>() ? 1 : 0;
    return true;
  }
  if (value.is_number_integer()) {
    if (value.is_number_unsigned()) {
      uint64_t v = value.get<uint64_t>();
      out = v > static_cast<uint64_t>(std::numeric_limits<Int>::max()) ? std::numeric_limits<Int>::max()
                                                                       : static_cast<Int>(v);
    } else {
      int64_t v = value.get<int64_t>();
      if (v > static_cast<int64_t>(std::numeric_limits<Int>::max())) v = std::numeric_limits<Int>::max();
      if (v < static_cast<int64_t>(std::numeric_limits<Int>::min())) v = std::numeric_limits<Int>::min();
      out = static_cast<Int>(v);
    }
    return true;
  }
  if (value.is_number_float()) {
    double d = std::trunc(value.get<double>());
    if (std::isnan(d)) d = 0;
    if (d >= static_cast<double>(std::numeric_limits<Int>::max())) {
      out = std::numeric_limits<Int>::max();
    } else if (d <= static_cast<double>(std::numeric_limits<Int>::min())) {
      out = std::numeric_limits<Int>::min();
    } else {
      out = static_cast<Int>(d);
    }
    return true;
  }
  return false;
}

}  // namespace

std::string tabStateJson(const TabConfig& config) {
  return toJson(config).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string tabConfigFileText(const TabConfig& config) {
  std::string text = toJson(config).dump(2, ' ', false, json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out.push_back('\r');
    out.push_back(c);
  }
  return out;
}

TabConfig parseTabConfig(const std::string& text) {
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/false);
  if (value.is_discarded() || !value.is_object()) return {};
  auto selected = value.find("selectedIndex");
  auto list = value.find("tabInfoList");
  if (selected == value.end() || list == value.end() || !list->is_array()) return {};
  TabConfig config;
  if (!readInteger(*selected, config.selectedIndex)) return {};
  for (const json& entry : *list) {
    if (!entry.is_object()) return {};
    auto id = entry.find("id");
    auto url = entry.find("url");
    auto name = entry.find("name");
    if (id == entry.end() || url == entry.end() || name == entry.end()) return {};
    if (id->is_boolean() || !url->is_string() || !name->is_string()) return {};
    TabInfo tab;
    if (!readInteger(*id, tab.id)) return {};
    tab.url = url->get<std::string>();
    tab.name = name->get<std::string>();
    config.tabInfoList.push_back(std::move(tab));
  }
  return config;
}

TabConfig loadTabConfig(const std::string& path) {
  if (path.empty()) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return parseTabConfig(content.str());
}

bool writeTabConfig(const TabConfig& config, const std::string& path) {
  if (path.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << tabConfigFileText(config);
  out.close();
  return true;
}

std::string tabConfigPath() {
  std::string root = AppConfig::dataRootDir();
  return root.empty() ? std::string() : root + "/tabConfig.json";
}

}  // namespace tovra
