#include "bridge_state.h"

#include <nettle/base64.h>

#include <ctime>
#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/atomic_file.h"
#include "app/key_value_file_store.h"
#include "cef_view/utils/win/path_util.h"
#include "json_values.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/local_app_data.h"

namespace tovra {
namespace {

constexpr const char* kStorageFile = "web_local_storage.json";

// Standard base64 (padding allowed) to bytes; false on any character outside the alphabet.
bool decodeBase64(const std::string& text, std::string& out) {
  base64_decode_ctx ctx;
  base64_decode_init(&ctx);
  out.resize(BASE64_DECODE_LENGTH(text.size()));
  size_t length = out.size();
  if (!base64_decode_update(&ctx, &length, reinterpret_cast<uint8_t*>(out.data()), text.size(),
                            text.data()) ||
      !base64_decode_final(&ctx)) {
    return false;
  }
  out.resize(length);
  return true;
}

std::string storedUserId() {
  std::string user = KeyValueFileStore::instance().readValue(kStorageFile, "user");
  if (user.empty()) return {};
  nlohmann::json value = nlohmann::json::parse(user, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return {};
  auto id = value.find("id");
  if (id == value.end()) return {};
  if (id->is_number()) return std::to_string(*jsonInteger(*id));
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
  return *jsonInteger(*exp);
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
