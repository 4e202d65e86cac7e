#include "frontend/desktop/src/app/feature_flag_reader.h"

#include <fstream>

#include "absl/log/log.h"
#include "frontend/desktop/src/app/app_config.h"
#include "nlohmann/json.hpp"

namespace tovra {
namespace {
constexpr std::string_view kRepoKey = "unleash:repository:repo=";
}

bool FeatureFlagReader::isEnabled(const std::string& name, bool defaultValue) {
  return isEnabledIn(AppConfig::dataRootDir() + "/web_local_storage.json", name, defaultValue);
}

bool FeatureFlagReader::isEnabledIn(const std::string& path, const std::string& name, bool defaultValue) {
  std::string repository;
  std::ifstream in(path);
  if (!in) {
    LOG(ERROR) << "[FeatureFlag] FAILED to open: " << path;
  } else {
    for (std::string line; std::getline(in, line);) {
      if (line.size() > 2 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
      if (line.rfind(kRepoKey, 0) == 0) {
        repository = line.substr(kRepoKey.size());
        break;
      }
    }
  }
  return evaluate(repository, name, defaultValue);
}

bool FeatureFlagReader::evaluate(const std::string& repository, const std::string& name, bool defaultValue) {
  if (repository.empty()) {
    LOG(INFO) << "[FeatureFlag] unleash:repository:repo not found, returning default="
              << (defaultValue ? 1 : 0);
    return defaultValue;
  }
  auto repo = nlohmann::json::parse(repository, nullptr, false);
  if (repo.is_discarded() || !repo.is_array()) {
    LOG(ERROR) << "[FeatureFlag] JSON parse failed or not array, returning default="
               << (defaultValue ? 1 : 0);
    return defaultValue;
  }
  for (const auto& toggle : repo) {
    // A toggle that is not an object, or whose name or state has the wrong type, is malformed:
    // it decides with the default when its name matches.
    if (!toggle.is_object()) continue;
    auto n = toggle.find("name");
    std::string toggleName = n != toggle.end() && n->is_string() ? n->get<std::string>() : std::string();
    if (toggleName != name) continue;
    auto e = toggle.find("enabled");
    bool enabled = e != toggle.end() && e->is_boolean() ? e->get<bool>() : defaultValue;
    LOG(INFO) << "[FeatureFlag] \"" << name << "\" found, enabled=" << (enabled ? 1 : 0);
    return enabled;
  }
  LOG(INFO) << "[FeatureFlag] \"" << name << "\" NOT in repo (evaluated as disabled), returning false";
  return false;
}

}  // namespace tovra
