#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// Stand-in for the per-user registry hive HKEY_CURRENT_USER. A key is a folder below
// "registry" in the platform state folder (its path components are the key's, separated by
// backslashes in the key path); each value is one file named after the value, holding its type
// and data ("sz:" followed by the text, or "dword:" followed by the decimal number). Values are
// written to a temporary file and renamed into place, so a watcher of the key's folder sees one
// complete change per write.
enum class RegistryType { kString, kDword };

struct RegistryValue {
  RegistryType type = RegistryType::kString;
  std::string text;    // kString
  uint32_t dword = 0;  // kDword
};

class RegistryKey {
 public:
  // Opens the key below HKEY_CURRENT_USER ("Software\Microsoft\Accessibility"). With `create`
  // a missing key is created with its parents (RegCreateKeyExW); without it a missing key fails
  // (RegOpenKeyExW). nullopt also when the platform state folder is unavailable or the path holds
  // an empty, "." or ".." component.
  static std::optional<RegistryKey> open(const std::string& path, bool create = false);

  bool setString(const std::string& name, const std::string& text) const;
  bool setDword(const std::string& name, uint32_t value) const;
  // nullopt when the value is missing or unreadable.
  std::optional<RegistryValue> value(const std::string& name) const;
  // The text of a string value; nullopt when missing or of another type.
  std::optional<std::string> stringValue(const std::string& name) const;
  // The number of a REG_DWORD value; nullopt when missing or of another type.
  std::optional<uint32_t> dwordValue(const std::string& name) const;
  // True when the value is gone afterwards, also when it did not exist.
  bool deleteValue(const std::string& name) const;

  // The key's folder (watch it for changes of its values).
  const std::string& folder() const { return folder_; }

 private:
  explicit RegistryKey(std::string folder) : folder_(std::move(folder)) {}
  std::string pathOf(const std::string& name) const;
  bool write(const std::string& name, const std::string& content) const;

  std::string folder_;
};

}  // namespace platform
