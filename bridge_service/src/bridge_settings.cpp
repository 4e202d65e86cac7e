#include "bridge_service/src/bridge_settings.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/src/bridge_log.h"

namespace bridge_service {

namespace {

const char* const kOriginNames[] = {"production", "staging", "test"};

constexpr std::string_view kKeyMember = "key_base64";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The JSON string whose content is text[begin, end), unescaped into `out` (sized once).
void UnescapeInto(const std::string& text, size_t begin, size_t end, std::string& out) {
  CleanseSecret(out);
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 >= end) {
      out.push_back(c);
      continue;
    }
    char e = text[++i];
    switch (e) {
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      case 'u': {
        // Only the ASCII range can belong to a Base64 text; anything else spoils the key anyway.
        int value = 0;
        for (size_t k = 0; k < 4 && i + 1 < end; ++k) value = value * 16 + std::max(0, HexValue(text[++i]));
        out.push_back(value < 0x80 ? static_cast<char>(value) : '?');
        break;
      }
      default:
        out.push_back(e);  // \" \\ \/
    }
  }
}

// Moves the string value of the top-level member "key_base64" (the last one, as the parser would)
// into `key` and overwrites it in `text` with 'x', so that no copy of the key passes through the
// JSON parser, whose buffers are freed without being wiped. False when there is no such string.
bool TakeKeyOut(std::string& text, std::string& key) {
  bool found = false;
  int depth = 0;
  bool expectValue = false;  // after "key_base64": at depth 1
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    if (c != '"') {
      expectValue = false;
      continue;
    }
    size_t begin = i + 1, end = begin;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    if (end >= text.size()) return found;  // unterminated: the parser reports it
    if (expectValue) {
      UnescapeInto(text, begin, end, key);
      std::fill(text.begin() + static_cast<std::ptrdiff_t>(begin),
                text.begin() + static_cast<std::ptrdiff_t>(end), 'x');
      found = true;
      expectValue = false;
    } else if (depth == 1 && std::string_view(text.data() + begin, end - begin) == kKeyMember) {
      size_t colon = text.find_first_not_of(" \t\r\n", end + 1);
      if (colon != std::string::npos && text[colon] == ':') {
        expectValue = true;
        end = colon;
      }
    }
    i = end;
  }
  return found;
}

bool ReadString(const nlohmann::json& object, const char* name, std::string& out) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  if (!it->is_string()) {
    WriteLog(LogLevel::Warning, std::string("Settings: \"") + name + "\" is not a string, ignored");
    return false;
  }
  out = it->get<std::string>();
  return true;
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

bool ParseBridgeSettings(std::string& text, const std::string& baseDir, BridgeSettings& settings) {
  std::string key;
  bool tookKey = TakeKeyOut(text, key);
  nlohmann::json root = nlohmann::json::parse(text, nullptr, false);
  if (root.is_discarded() || !root.is_object()) {
    CleanseSecret(key);
    return false;
  }
  std::string cert;
  if (ReadString(root, "cert_path", cert) && !cert.empty())
    settings.cert_path = cert.front() == '/' ? cert : baseDir + "/" + cert;
  if (tookKey)
    settings.key_base64 = std::move(key);
  else
    ReadString(root, "key_base64", settings.key_base64);  // not a string: warns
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
