#include "frontend/desktop/src/app_services/native_scope.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <mutex>

namespace tovra {

namespace {

int defaultPort(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  return -1;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// What a browser's record allows: documents of the remote origin, opened from a page of it.
struct NativeScope {
  std::string pageOrigin;
  std::string remoteOrigin;
  // Pages are allowed at all: both texts name an origin.
  bool allowsPages() const { return !pageOrigin.empty() && !remoteOrigin.empty(); }
  // The editor's scope: the page was opened from the remote origin itself.
  bool isEditor() const { return allowsPages() && pageOrigin == remoteOrigin; }
};

struct ScopeRecord {
  CefRefPtr<CefBrowser> browser;
  NativeScope scope;
};

std::mutex gScopeMutex;
std::map<int, ScopeRecord>& scopes() {
  static auto* map = new std::map<int, ScopeRecord>();
  return *map;
}

bool isDocumentPath(const std::string& path) {
  return path.rfind("/file/", 0) == 0;
}

}  // namespace

AppUrl parseAppUrl(const std::string& url) {
  AppUrl out;
  const size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string::npos || schemeEnd == 0) return out;
  out.scheme = lower(url.substr(0, schemeEnd));
  for (char c : out.scheme) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return AppUrl();
  }
  size_t pos = schemeEnd + 3;
  const size_t authorityEnd = url.find_first_of("/?#", pos);
  std::string authority =
      url.substr(pos, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - pos);
  if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host = authority;
  int port = -1;
  if (const size_t colon = authority.rfind(':');
      colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
    host = authority.substr(0, colon);
    const std::string digits = authority.substr(colon + 1);
    if (!digits.empty()) {
      int value = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      if (ec != std::errc() || end != digits.data() + digits.size() || value < 0 || value > 65535)
        return AppUrl();
      port = value;
    }
  }
  if (host.empty()) return AppUrl();
  out.host = lower(host);
  out.port = port;
  out.origin = out.scheme + "://" + out.host;
  if (port >= 0 && port != defaultPort(out.scheme)) out.origin += ":" + std::to_string(port);
  out.path = "/";
  if (authorityEnd != std::string::npos) {
    const size_t pathEnd = url.find_first_of("?#", authorityEnd);
    if (url[authorityEnd] == '/')
      out.path =
          url.substr(authorityEnd, pathEnd == std::string::npos ? std::string::npos : pathEnd - authorityEnd);
    if (pathEnd != std::string::npos && url[pathEnd] == '?') {
      const size_t hash = url.find('#', pathEnd);
      out.query = url.substr(pathEnd + 1, hash == std::string::npos ? std::string::npos : hash - pathEnd - 1);
    }
  }
  out.valid = true;
  return out;
}

int64_t fileIdFromUrl(const std::string& url) {
  const AppUrl parsed = parseAppUrl(url);
  if (!parsed.valid || !isDocumentPath(parsed.path)) return 0;
  std::string id = parsed.path.substr(6);
  id = id.substr(0, id.find('/'));
  int64_t value = 0;
  auto [end, ec] = std::from_chars(id.data(), id.data() + id.size(), value);
  if (id.empty() || ec != std::errc() || end != id.data() + id.size()) return 0;
  return value;
}

std::string appVersion() {
#ifdef TOVRA_PRODUCT_VERSION
  return TOVRA_PRODUCT_VERSION;
#else
  return "0.0.1";
#endif
}

void registerNativeScope(CefRefPtr<CefBrowser> browser, const std::string& pageUrl,
                         const std::string& remoteOrigin) {
  if (!browser || browser->IsPopup()) return;
  ScopeRecord record{browser, {}};
  if (const AppUrl page = parseAppUrl(pageUrl); page.valid) record.scope.pageOrigin = page.origin;
  if (const AppUrl remote = parseAppUrl(remoteOrigin); remote.valid)
    record.scope.remoteOrigin = remote.origin;
  std::lock_guard lock(gScopeMutex);
  scopes()[browser->GetIdentifier()] = std::move(record);
}

void unregisterNativeScope(CefRefPtr<CefBrowser> browser) {
  if (!browser) return;
  std::lock_guard lock(gScopeMutex);
  auto it = scopes().find(browser->GetIdentifier());
  if (it != scopes().end() && it->second.browser && it->second.browser->IsSame(browser)) scopes().erase(it);
}

std::string checkNativeAccess(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              bool requireEditorDocument) {
  if (!browser || !frame || !browser->IsValid() || !frame->IsValid()) return "frame unavailable";
  if (browser->IsPopup()) return "popup not authorized";
  if (!frame->IsMain()) return "subframe not authorized";
  CefRefPtr<CefBrowser> frameBrowser = frame->GetBrowser();
  if (!frameBrowser || !frameBrowser->IsSame(browser)) return "frame browser mismatch";
  const AppUrl url = parseAppUrl(frame->GetURL().ToString());
  std::lock_guard lock(gScopeMutex);
  auto it = scopes().find(browser->GetIdentifier());
  if (it == scopes().end()) return "browser identity missing";
  if (!it->second.browser || !it->second.browser->IsSame(browser)) return "browser instance replaced";
  const NativeScope& scope = it->second.scope;
  if (!scope.allowsPages()) return "initial page not authorized";
  if (!url.valid || url.origin != scope.remoteOrigin) return "document outside native scope";
  if (requireEditorDocument && (!scope.isEditor() || !isDocumentPath(url.path)))
    return "not an editor document";
  return {};
}

bool isNativeAccessAllowed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           bool requireEditorDocument) {
  return checkNativeAccess(std::move(browser), std::move(frame), requireEditorDocument).empty();
}

}  // namespace tovra
