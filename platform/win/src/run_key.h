#pragma once

#include <optional>
#include <string>

#include "platform/win/src/registry.h"

namespace platform {

// The per-user auto-start key
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run in the registry stand-in; each
// value is a command line. Nothing is started at log-on; the key only lets programs and tests
// set, read and delete.
class RunKey {
 public:
  static constexpr const char* kPath = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

  // Opens the key, creating it; nullopt when the platform state folder is unavailable.
  static std::optional<RunKey> open();

  bool setValue(const std::string& name, const std::string& command) const;
  std::optional<std::string> value(const std::string& name) const;
  // True when the value is gone afterwards, also when it did not exist.
  bool deleteValue(const std::string& name) const;

  const std::string& folder() const { return key_.folder(); }

 private:
  explicit RunKey(RegistryKey key) : key_(std::move(key)) {}

  RegistryKey key_;
};

}  // namespace platform
