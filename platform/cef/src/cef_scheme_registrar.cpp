#include "platform/cef/src/cef_scheme_registrar.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <mutex>

namespace cef {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, int> schemes;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

int customSchemeOptions(const std::string& scheme) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.schemes.find(lower(scheme));
  return it == r.schemes.end() ? -1 : it->second;
}

void clearCustomSchemes() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.schemes.clear();
}

}  // namespace cef

bool CefSchemeRegistrar::AddCustomScheme(const CefString& schemeName, int options) {
  static constexpr std::array<const char*, 9> kBuiltIn = {"http", "https", "ws",         "wss", "file",
                                                          "ftp",  "data",  "javascript", "blob"};
  std::string name = cef::lower(schemeName.ToString());
  if (name.empty()) return false;
  if (std::find_if(kBuiltIn.begin(), kBuiltIn.end(), [&](const char* b) { return name == b; }) !=
      kBuiltIn.end()) {
    return false;
  }
  cef::Registry& r = cef::registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.schemes.emplace(name, options).second;
}
