#include "bridge_service/src/bridge_settings.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>

#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/src/bridge_log.h"

namespace bridge_service {

namespace {

const char* const kOriginNames[] = {"production", "staging", "test"};

// Wipes every block it gives back. The settings text holds the private key, and the JSON parser
// copies string values through its token buffer into the tree; with this allocator behind both,
// no copy of the key outlives the parse.
template <typename T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <typename U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) noexcept {
    OPENSSL_cleanse(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
  friend bool operator!=(const WipingAllocator&, const WipingAllocator&) { return false; }
};
using WipedString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;
using SettingsJson = nlohmann::basic_json<std::map, std::vector, WipedString>;

bool ReadString(const SettingsJson& object, const char* name, std::string& out) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  if (!it->is_string()) {
    WriteLog(LogLevel::Warning, std::string("Settings: \"") + name + "\" is not a string, ignored");
    return false;
  }
  const WipedString& value = it->get_ref<const WipedString&>();
  out.assign(value.data(), value.size());
  return true;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

bool ParseBridgeSettings(const std::string& text, const std::string& baseDir, BridgeSettings& settings) {
  SettingsJson root = SettingsJson::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  std::string cert;
  if (ReadString(root, "cert_path", cert) && !cert.empty())
    settings.cert_path = cert.front() == '/' ? cert : baseDir + "/" + cert;
  ReadString(root, "key_base64", settings.key_base64);  // no growth: one buffer, moved on from here
  auto origins = root.find("allowed_origins");
  if (origins != root.end()) {
    if (!origins->is_object()) {
      WriteLog(LogLevel::Warning, "Settings: \"allowed_origins\" is not an object, ignored");
    } else {
      for (size_t i = 0; i < settings.allowed_origins.size(); ++i) {
        auto entry = origins->find(kOriginNames[i]);
        if (entry == origins->end()) continue;
        if (!entry->is_object()) {
          WriteLog(LogLevel::Warning,
                   std::string("Settings: origin \"") + kOriginNames[i] + "\" is not an object, ignored");
          continue;
        }
        AllowedOrigin value;
        ReadString(*entry, "origin", value.origin);
        ReadString(*entry, "host", value.host);
        settings.allowed_origins[i] = value;
      }
    }
  }
  return true;
}

BridgeSettings LoadBridgeSettings() {
  BridgeSettings settings;
  settings.cert_path = GetExeRelativePath("tls/cert.pem");

  const char* configured = std::getenv(kConfigEnv);
  std::string path = configured && *configured ? configured : GetExeRelativePath(kConfigFileName);
  std::string text;
  if (!ReadFileToString(path, text)) {
    WriteLog(LogLevel::Debug, "Settings file not found: " + path);
  } else if (!ParseBridgeSettings(text, ParentOf(path), settings)) {
    WriteLog(LogLevel::Error, "Settings file is not a JSON object, ignored: " + path);
  } else {
    struct stat st {};
    if (!settings.key_base64.empty() && ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
      WriteLog(LogLevel::Warning,
               "Settings file holding the private key is accessible to other users: " + path);
  }
  CleanseSecret(text);

  if (const char* cert = std::getenv(kCertPathEnv); cert && *cert) settings.cert_path = cert;
  // The environment itself stays readable for the life of the process (README: prefer the file).
  if (const char* key = std::getenv(kKeyEnv); key && *key) {
    CleanseSecret(settings.key_base64);
    settings.key_base64 = key;
  }
  return settings;
}

}  // namespace bridge_service
