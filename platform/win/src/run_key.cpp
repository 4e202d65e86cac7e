#include "platform/win/src/run_key.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/win/src/local_app_data.h"

namespace platform {

std::optional<RunKey> RunKey::open() {
  std::string base = platformStateFolder();
  if (base.empty()) return std::nullopt;
  std::string dir = base + "/run-key";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!std::filesystem::is_directory(dir, ec)) return std::nullopt;
  return RunKey(dir);
}

// Value names are file names here: '/' and NUL cannot appear in one, and "." / ".." would name
// folders, so those names are refused by mapping them to an empty path.
std::string RunKey::pathOf(const std::string& name) const {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return {};
  return folder_ + "/" + name;
}

bool RunKey::setValue(const std::string& name, const std::string& command) const {
  std::string path = pathOf(name);
  if (path.empty()) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << command;
  return static_cast<bool>(out);
}

std::optional<std::string> RunKey::value(const std::string& name) const {
  std::string path = pathOf(name);
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool RunKey::deleteValue(const std::string& name) const {
  std::string path = pathOf(name);
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !ec;
}

}  // namespace platform
