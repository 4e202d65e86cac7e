#include "platform/win/src/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/win/src/local_app_data.h"

namespace platform {

namespace {

constexpr const char* kStringTag = "sz:";
constexpr const char* kDwordTag = "dword:";

// A key path component or value name must map to one file name.
bool validName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::optional<RegistryKey> RegistryKey::open(const std::string& path, bool create) {
  std::string base = platformStateFolder();
  if (base.empty()) return std::nullopt;
  std::string folder = base + "/registry/HKCU";
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string::npos) end = path.size();
    std::string part = path.substr(start, end - start);
    if (!validName(part)) return std::nullopt;
    folder += "/" + part;
    start = end + 1;
  }
  std::error_code ec;
  if (create) std::filesystem::create_directories(folder, ec);
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
  return RegistryKey(folder);
}

std::string RegistryKey::pathOf(const std::string& name) const {
  return validName(name) ? folder_ + "/" + name : std::string();
}

bool RegistryKey::write(const std::string& name, const std::string& content) const {
  std::string path = pathOf(name);
  if (path.empty()) return false;
  // The temporary name starts with '.', which no value name of the key can collide with in a
  // way that matters: it is renamed away before anyone reads it.
  std::string temp = folder_ + "/.tmp-" + std::to_string(::getpid()) + "-" + name;
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ssize_t n = ::write(fd, content.data(), content.size());
  bool ok = n == static_cast<ssize_t>(content.size());
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool RegistryKey::setString(const std::string& name, const std::string& text) const {
  return write(name, kStringTag + text);
}

bool RegistryKey::setDword(const std::string& name, uint32_t value) const {
  return write(name, kDwordTag + std::to_string(value));
}

std::optional<RegistryValue> RegistryKey::value(const std::string& name) const {
  std::string path = pathOf(name);
  if (path.empty()) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  RegistryValue out;
  std::string_view view(content);
  if (view.starts_with(kStringTag)) {
    out.type = RegistryType::kString;
    out.text = content.substr(std::char_traits<char>::length(kStringTag));
    return out;
  }
  if (view.starts_with(kDwordTag)) {
    view.remove_prefix(std::char_traits<char>::length(kDwordTag));
    auto [end, ec] = std::from_chars(view.data(), view.data() + view.size(), out.dword);
    if (ec != std::errc() || end != view.data() + view.size()) return std::nullopt;
    out.type = RegistryType::kDword;
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> RegistryKey::stringValue(const std::string& name) const {
  auto v = value(name);
  if (!v || v->type != RegistryType::kString) return std::nullopt;
  return v->text;
}

std::optional<uint32_t> RegistryKey::dwordValue(const std::string& name) const {
  auto v = value(name);
  if (!v || v->type != RegistryType::kDword) return std::nullopt;
  return v->dword;
}

bool RegistryKey::deleteValue(const std::string& name) const {
  std::string path = pathOf(name);
  if (path.empty()) return false;
  std::error_code ec;
  std::filesystem::remove(path, ec);
  return !ec;
}

}  // namespace platform
