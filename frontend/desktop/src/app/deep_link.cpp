#include "frontend/desktop/src/app/deep_link.h"

#include "nlohmann/json.hpp"
#include "platform/cef/src/cef_parse_url.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/cef_uri.h"

namespace tovra {
namespace {

std::string unescapeValue(const std::string& text) {
  return cef::uriDecode(text, UU_SPACES | UU_URL_SPECIAL_CHARS_EXCEPT_PATH_SEPARATORS);
}

}  // namespace

std::string DeepLink::extractFromCommandLine(const std::string& commandLine) {
  if (commandLine.size() < 10) return {};
  size_t start = commandLine.find(kPrefix);
  if (start == std::string::npos) return {};
  size_t end = commandLine.find_first_of(" \"", start);
  return commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string DeepLink::queryParam(const std::string& url, const std::string& name) {
  cef::ParsedUrl parts;
  if (!cef::parseUrl(url, parts) || parts.query.empty()) return {};
  const std::string& query = parts.query;
  std::string value;
  bool found = false;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    std::string part = query.substr(start, end - start);
    size_t eq = part.find('=');
    std::string key = part.substr(0, eq);
    if (!key.empty() && key == name) {
      if (found) return {};
      found = true;
      value = eq == std::string::npos ? std::string() : unescapeValue(part.substr(eq + 1));
    }
    start = end + 1;
  }
  return value;
}

bool DeepLink::isValidNodeIdList(const std::string& text) {
  if (text.empty() || text.size() >= 256) return false;
  bool lastDigit = false, hasColon = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      lastDigit = true;
    } else if (c == ':') {
      if (!lastDigit || hasColon) return false;
      hasColon = true;
      lastDigit = false;
    } else if (c == ';') {
      if (!lastDigit || !hasColon) return false;
      hasColon = false;
      lastDigit = false;
    } else {
      return false;
    }
  }
  return lastDigit && hasColon;
}

bool DeepLink::isValidCommentId(const std::string& text) {
  if (text.empty() || text.size() > 20) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string jsonQuote(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::function<void(const std::u16string&)> makeForwardedCommandLineHandler(
    std::function<OpenLinkTarget()> target) {
  return [target = std::move(target)](const std::u16string& commandLine) {
    std::string link = DeepLink::extractFromCommandLine(cef::utf16ToUtf8(commandLine));
    if (link.empty()) return;
    CefPostTask(TID_UI, [target, link] {
      if (OpenLinkTarget open = target()) open(link);
    });
  };
}

}  // namespace tovra
