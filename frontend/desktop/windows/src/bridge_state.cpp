#include "bridge_state.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/atomic_file.h"
#include "app/key_value_file_store.h"
#include "cef_view/utils/win/path_util.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/local_app_data.h"

namespace tovra {
namespace {

constexpr const char* kStorageFile = "web_local_storage.json";

int64_t truncateToInt64(double value) {
  if (std::isnan(value)) return 0;
  double t = std::trunc(value);
  if (t >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (t <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(t);
}

int64_t jsonNumberToInt64(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    uint64_t v = value.get<uint64_t>();
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return truncateToInt64(value.get<double>());
}

// Standard base64 (with padding) to bytes; false on any character outside the alphabet.
bool decodeBase64(const std::string& text, std::string& out) {
  if (text.size() % 4 != 0) return false;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < text.size(); i += 4) {
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      char c = text[i + k];
      if (c == '=') {
        // Padding only at the end of the last group, and at most two.
        if (i + 4 != text.size() || k < 2) return false;
        v[k] = 0;
        ++pad;
      } else {
        if (pad > 0) return false;
        v[k] = value(c);
        if (v[k] < 0) return false;
      }
    }
    uint32_t bits = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
    out.push_back(static_cast<char>((bits >> 16) & 0xFF));
    if (pad < 2) out.push_back(static_cast<char>((bits >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<char>(bits & 0xFF));
  }
  return true;
}

std::string storedUserId() {
  std::string user = KeyValueFileStore::instance().readValue(kStorageFile, "user");
  if (user.empty()) return {};
  nlohmann::json value = nlohmann::json::parse(user, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return {};
  auto id = value.find("id");
  if (id == value.end()) return {};
  if (id->is_number()) return std::to_string(jsonNumberToInt64(*id));
  if (id->is_string()) return id->get<std::string>();
  return {};
}

std::string utcTimestamp(int64_t now) {
  std::time_t t = static_cast<std::time_t>(now);
  std::tm tm{};
  if (gmtime_r(&t, &tm) == nullptr) return {};
  char buffer[32];
  size_t n = std::strftime(buffer, sizeof(buffer), "%Y-%m-%dT%H:%M:%SZ", &tm);
  return std::string(buffer, n);
}

}  // namespace

std::string bridgeStateFilePath() {
  std::string base = platform::localAppDataFolder();
  if (base.empty()) return {};
  std::string dir = base + "/Tovra";
  cefview::PathUtil::CreateDirectories(dir);
  return dir + "/bridge_state.json";
}

bool isSafeBridgeStateValue(const std::string& value) {
  for (unsigned char c : value) {
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

std::string bridgeStateText(const std::string& domain, const std::string& userID, int64_t tokenExp,
                            int64_t now) {
  std::string text = "{\r\n";
  text += "  \"domain\": \"" + domain + "\",\r\n";
  text += "  \"userID\": \"" + userID + "\",\r\n";
  text += "  \"tokenExp\": " + std::to_string(tokenExp) + ",\r\n";
  text += "  \"lastUpdated\": \"" + utcTimestamp(now) + "\"\r\n";
  text += "}";
  return text;
}

int64_t tokenExpiryOf(const std::string& token) {
  size_t first = token.find('.');
  if (first == std::string::npos) return 0;
  size_t second = token.find('.', first + 1);
  if (second == std::string::npos) return 0;
  std::string payload = token.substr(first + 1, second - first - 1);
  if (payload.empty()) return 0;
  for (char& c : payload) {
    if (c == '-') c = '+';
    if (c == '_') c = '/';
  }
  while (payload.size() % 4 != 0) payload.push_back('=');
  std::string decoded;
  if (!decodeBase64(payload, decoded)) return 0;
  nlohmann::json value = nlohmann::json::parse(decoded, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return 0;
  auto exp = value.find("exp");
  if (exp == value.end() || !exp->is_number()) return 0;
  return jsonNumberToInt64(*exp);
}

bool writeLoginState(std::string userID, int64_t tokenExp) {
  if (userID.empty()) userID = storedUserId();
  if (tokenExp < 1) {
    tokenExp = tokenExpiryOf(KeyValueFileStore::instance().readValue(kStorageFile, "authToken"));
  }
  if (tokenExp < 1 || userID.empty()) return false;
  return writeBridgeStateFile(userID, tokenExp);
}

bool writeBridgeStateFile(const std::string& userID, int64_t tokenExp) {
  std::string path = bridgeStateFilePath();
  if (path.empty()) {
    LOG(ERROR) << "[BridgeState] Failed to get state file path";
    return false;
  }
  std::string domain = AppConfig::webHost();
  if (!isSafeBridgeStateValue(domain) || !isSafeBridgeStateValue(userID)) {
    LOG(ERROR) << "[BridgeState] Refused a value with a quote, backslash or control character";
    return false;
  }
  std::string text = bridgeStateText(domain, userID, tokenExp, static_cast<int64_t>(std::time(nullptr)));
  if (!writeFileAtomically(path, text)) {
    LOG(ERROR) << "[BridgeState] Failed to write state file";
    return false;
  }
  LOG(INFO) << "[BridgeState] Written: domain=" << domain << ", userID=" << userID;
  return true;
}

bool deleteBridgeStateFile() {
  std::string path = bridgeStateFilePath();
  if (path.empty()) return true;
  if (cefview::PathUtil::Remove(path)) {
    LOG(INFO) << "[BridgeState] Deleted state file";
    return true;
  }
  LOG(ERROR) << "[BridgeState] Failed to delete state file: " << path;
  return false;
}

}  // namespace tovra
