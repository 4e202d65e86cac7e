#pragma once
// Whether a feature flag of the web front end's Unleash repository is on, read straight from
// the front end's stored settings on disk.

#include <string>

namespace tovra {

class FeatureFlagReader {
 public:
  // The default applies when the repository is missing or unusable; a usable repository without
  // the flag gives false.
  static bool isEnabled(const std::string& name, bool defaultValue);
  // As above, reading the given file.
  static bool isEnabledIn(const std::string& path, const std::string& name, bool defaultValue);
  // The answer for a repository text (the value of its storage line).
  static bool evaluate(const std::string& repository, const std::string& name, bool defaultValue);
};

}  // namespace tovra
