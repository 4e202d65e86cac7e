#pragma once

#include <optional>
#include <string>

namespace platform {

// Recording stand-in for the per-user auto-start key
// HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run. Each value is a file named
// after the value in the folder "run-key" of the platform state folder, holding the command line.
// Nothing is started at log-on; the store only lets programs and tests set, read and delete.
class RunKey {
 public:
  // Opens the key; nullopt when the platform state folder is unavailable (RegOpenKeyExW failing).
  static std::optional<RunKey> open();

  bool setValue(const std::string& name, const std::string& command) const;
  std::optional<std::string> value(const std::string& name) const;
  // True when the value is gone afterwards, also when it did not exist.
  bool deleteValue(const std::string& name) const;

  const std::string& folder() const { return folder_; }

 private:
  explicit RunKey(std::string folder) : folder_(std::move(folder)) {}
  std::string pathOf(const std::string& name) const;

  std::string folder_;
};

}  // namespace platform
