#include "bridge_service/src/login_state.h"

#include <sys/stat.h>

#include <charconv>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "bridge_service/src/bridge_helpers.h"
#include "bridge_service/src/bridge_log.h"
#include "platform/win/src/local_app_data.h"

namespace bridge_service {

namespace {

// Position just after the colon that follows the first occurrence of "key"; npos when absent.
size_t ValueStart(const std::string& text, const std::string& key) {
  std::string needle = "\"" + key + "\"";
  size_t at = text.find(needle);
  if (at == std::string::npos) return std::string::npos;
  size_t colon = text.find(':', at + needle.size());
  return colon == std::string::npos ? std::string::npos : colon + 1;
}

}  // namespace

std::string GetStateFilePath() {
  std::string base = platform::localAppDataFolder();
  if (base.empty()) {
    WriteLog(LogLevel::Error, "Failed to get LOCALAPPDATA path");
    return {};
  }
  std::string dir = base + "/Tovra";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir + "/bridge_state.json";
}

std::string ExtractJsonString(const std::string& text, const std::string& key) {
  size_t start = ValueStart(text, key);
  if (start == std::string::npos) return {};
  size_t open = text.find('"', start);
  if (open == std::string::npos) return {};
  size_t close = text.find('"', open + 1);
  if (close == std::string::npos) return {};
  return text.substr(open + 1, close - open - 1);
}

int64_t ExtractJsonInt64(const std::string& text, const std::string& key, int64_t defaultValue) {
  size_t pos = ValueStart(text, key);
  if (pos == std::string::npos) return defaultValue;
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  if (pos >= text.size()) return defaultValue;
  size_t end = pos;
  if (text[end] == '-') ++end;
  while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
  if (end == pos) return defaultValue;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data() + pos, text.data() + end, value);
  if (ec != std::errc() || ptr != text.data() + end) return defaultValue;
  return value;
}

bool ReadState(LoginState& state, std::string* rawContent) {
  state = LoginState();
  if (rawContent) rawContent->clear();
  std::string path = GetStateFilePath();
  if (path.empty()) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && st.st_size > kMaxStateFileBytes) {
    WriteLog(LogLevel::Warning, "State file too large: " + path);
    return false;
  }
  std::string content;
  if (!ReadFileToString(path, content)) {
    WriteLog(LogLevel::Debug, "State file not found: " + path);
    return false;
  }
  if (content.empty()) {
    WriteLog(LogLevel::Warning, "State file is empty");
    return false;
  }
  state.domain = ExtractJsonString(content, "domain");
  state.userID = ExtractJsonString(content, "userID");
  state.tokenExp = ExtractJsonInt64(content, "tokenExp", 0);
  WriteLog(LogLevel::Debug, "Read state: domain=" + state.domain + ", userID=" + state.userID);
  if (rawContent) *rawContent = std::move(content);
  return !state.domain.empty() && !state.userID.empty() && state.tokenExp > 0;
}

bool IsTokenExpired(int64_t tokenExp) {
  if (tokenExp < 1) return true;
  int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (now >= tokenExp) {
    WriteLog(LogLevel::Debug,
             "Token expired: exp=" + std::to_string(tokenExp) + ", now=" + std::to_string(now));
    return true;
  }
  return false;
}

bool DeleteStateFile(const std::string* expectedContent) {
  std::string path = GetStateFilePath();
  if (path.empty()) return true;
  if (expectedContent) {
    std::string current;
    if (ReadFileToString(path, current) && current != *expectedContent) {
      WriteLog(LogLevel::Debug, "State file changed since it was read, not deleted");
      return true;
    }
  }
  if (DeleteFileUtf8(path)) WriteLog(LogLevel::Info, "Deleted expired state file");
  return true;
}

}  // namespace bridge_service
