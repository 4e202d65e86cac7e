#include "tab_config.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_config.h"
#include "json_values.h"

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
  std::optional<int32_t> index = jsonIndex<int32_t>(*selected);
  if (!index) return {};
  config.selectedIndex = *index;
  for (const json& entry : *list) {
    if (!entry.is_object()) return {};
    auto id = entry.find("id");
    auto url = entry.find("url");
    auto name = entry.find("name");
    if (id == entry.end() || url == entry.end() || name == entry.end()) return {};
    if (!url->is_string() || !name->is_string()) return {};
    TabInfo tab;
    std::optional<int64_t> value = jsonInteger(*id);
    if (!value) return {};
    tab.id = *value;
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
