#include "platform/win/src/run_key.h"

namespace platform {

std::optional<RunKey> RunKey::open() {
  auto key = RegistryKey::open(kPath, /*create=*/true);
  if (!key) return std::nullopt;
  return RunKey(std::move(*key));
}

bool RunKey::setValue(const std::string& name, const std::string& command) const {
  return key_.setString(name, command);
}

std::optional<std::string> RunKey::value(const std::string& name) const {
  return key_.stringValue(name);
}

bool RunKey::deleteValue(const std::string& name) const {
  return key_.deleteValue(name);
}

}  // namespace platform
