#include "frontend/desktop/src/app/native_access_policy.h"

#include <charconv>
#include <unordered_set>

#include "frontend/desktop/src/app/app_config.h"
#include "frontend/desktop/src/app/app_hosts.h"
#include "frontend/desktop/src/perf/perf_trace.h"
#include "platform/cef/src/cef_parse_url.h"

namespace tovra {
namespace {

using NameSet = std::unordered_set<std::string>;

const NameSet& anyTrustedPageCalls() {
  static const NameSet names = {"modelsConfig",
                                "fileStorage",
                                "sessionStorage",
                                "openTab",
                                "loginStateChange",
                                "setColorMode",
                                "enableTitlebar",
                                "queryUpdateReadyStatus",
                                "installUpdateNow",
                                "dismissUpdateReminder",
                                "Velquin_UserInfoResponse",
                                "Velquin_AuthTokenResponse",
                                "Velquin_RegisterFileStorageListener",
                                "Velquin_RegisterSessionStorageListener",
                                "ExecuteCppCallback",
                                "Velquin_ContextReleased",
                                "Velquin_RendererFrame"};
  return names;
}

const NameSet& titlebarPageCalls() {
  static const NameSet names = {"closeTab",
                                "moveTab",
                                "selectTab",
                                "doQuery",
                                "renameTab",
                                "refreshTab",
                                "getTabUrl",
                                "closeOtherTabs",
                                "windowMinimize",
                                "windowMaximize",
                                "windowClose",
                                "showAppMenu",
                                "showAboutWindow",
                                "checkForUpdates",
                                "showDevTools",
                                "getWindowState",
                                "setTitleBarMenuOpen",
                                "onTitlebarDoubleClick",
                                "onTitlebarSizeChanged",
                                "onMenuAreaChanged"};
  return names;
}

const NameSet& editorPageCalls() {
  static const NameSet names = {"Velquin_Render", "Velquin_SetColorSpace", "onCanvasSizeChanged",
                                "Velquin_SetCursorWrap"};
  return names;
}

const std::vector<std::string>& ownServiceHosts() {
  static const std::vector<std::string> hosts = {hosts::kStaging, hosts::kProduction, hosts::kTest};
  return hosts;
}

bool isLoopbackHost(const std::string& host) {
  return host == "localhost" || host == "127.0.0.1" || host == "0.0.0.0" || host == "::1" || host == "[::1]";
}

bool startsWith(const std::string& s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

bool allDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string fileIdFromPath(const std::string& path) {
  static constexpr std::string_view kFilePrefix = "/file/";
  if (!startsWith(path, kFilePrefix)) return {};
  std::string x = path.substr(kFilePrefix.size());
  if (x.empty()) return {};
  if (x.back() == '/') x.pop_back();
  static constexpr std::string_view kTickets = "file-tickets/";
  if (x.size() >= 13 && startsWith(x, kTickets)) {
    x = x.substr(kTickets.size());
    size_t slash = x.find('/');
    if (slash == std::string::npos) return {};
    std::string_view after = std::string_view(x).substr(slash + 1);
    if (after.empty() || !allDigits(after)) return {};
    x.resize(slash);
  }
  if (x.empty() || !allDigits(x) || x[0] == '0' || x.size() > 19) return {};
  if (x.size() == 19 && x > "9223372036854775807") return {};
  return x;
}

}  // namespace

AppUrl parseAppUrl(const std::string& url) {
  if (url.empty()) return {};
  cef::ParsedUrl parts;
  if (!cef::parseUrl(url, parts)) return {};
  if (!parts.username.empty() || !parts.password.empty()) return {};
  if (parts.host.empty()) return {};
  std::string port = parts.port;
  if (parts.scheme == "http") {
    if (port == "80") port.clear();
  } else if (parts.scheme == "https") {
    if (port == "443") port.clear();
  } else if (parts.scheme == "velquin") {
    size_t sep = url.find("://");
    if (sep == std::string::npos) return {};
    size_t start = sep + 3;
    size_t end = url.find_first_of("/?#", start);
    std::string_view authority =
        std::string_view(url).substr(start, end == std::string::npos ? end : end - start);
    if (authority.find_first_of(":@\\") != std::string_view::npos) return {};
  } else {
    return {};
  }
  AppUrl out;
  out.origin = parts.scheme + "://" + parts.host + (port.empty() ? "" : ":" + port);
  out.host = parts.host;
  out.path = parts.path;
  out.fileId = fileIdFromPath(out.path);
  if (!out.fileId.empty())
    out.route = AppRoute::kFileWithId;
  else if (out.path == "/drive" || startsWith(out.path, "/drive/"))
    out.route = AppRoute::kDrive;
  else if (out.path == "/file" || out.path == "/file/")
    out.route = AppRoute::kFile;
  else if (out.path == "/titlebar.html")
    out.route = AppRoute::kTitlebar;
  return out;
}

NativeAccessPolicy NativeAccessPolicy::create(const std::string& pageUrl, const std::string& webBaseUrl) {
  NativeAccessPolicy p;
  p.page = parseAppUrl(pageUrl);
  p.webOrigin = parseAppUrl(webBaseUrl).origin;
  p.localOrigin = parseAppUrl(AppConfig::kResourceOrigin).origin;
  if (p.page.origin.empty() || p.webOrigin.size() < 8 || !startsWith(p.webOrigin, "https://")) return p;
  bool local = p.page.origin == p.localOrigin;
  bool web = p.page.origin == p.webOrigin;
  if (local && p.page.route == AppRoute::kTitlebar)
    p.pageKind = NativePageKind::kTitlebar;
  else if (web && p.page.route == AppRoute::kDrive)
    p.pageKind = NativePageKind::kDrive;
  else if ((local || web) && (p.page.route == AppRoute::kFileWithId || p.page.route == AppRoute::kFile))
    p.pageKind = NativePageKind::kEditor;
  return p;
}

NativeAccessPolicy NativeAccessPolicy::createForWebOrigin(const std::string& pageUrl) {
  return create(pageUrl, "https://" + AppConfig::webHost());
}

bool NativeAccessPolicy::isDocumentInScope(const std::string& url, bool isMainFrame) const {
  if (!isMainFrame) return false;
  if (PerfTrace::instance().isRecording() && url.size() > 24 && startsWith(url, "data:text/html,quillmark-"))
    return true;
  if (pageKind == NativePageKind::kNone) return false;
  AppUrl u = parseAppUrl(url);
  if (u.origin.empty()) return false;
  switch (pageKind) {
    case NativePageKind::kDrive:
      return u.origin == webOrigin && u.route == AppRoute::kDrive;
    case NativePageKind::kTitlebar:
      return u.origin == localOrigin && u.route == AppRoute::kTitlebar;
    case NativePageKind::kEditor:
      if (u.origin == webOrigin && isDriveAuthPath(u.path)) return true;
      if (u.origin != page.origin) return false;
      if (u.route == AppRoute::kFileWithId) return page.fileId.empty() || u.fileId == page.fileId;
      if (u.route == AppRoute::kFile) return page.fileId.empty();
      return false;
    default:
      return false;
  }
}

bool NativeAccessPolicy::checkMainFrameNavigation(const std::string& targetUrl,
                                                  const std::string& currentUrl) {
  AppUrl t = parseAppUrl(targetUrl);
  bool targetIsAuth = t.origin == webOrigin && isAuthPath(t.path);
  if (isDocumentInScope(targetUrl, true)) {
    authFlowActive = targetIsAuth;
    return true;
  }
  if (pageKind == NativePageKind::kNone || pageKind == NativePageKind::kTitlebar) return false;
  if (targetIsAuth) {
    authFlowActive = true;
    return true;
  }
  AppUrl s = parseAppUrl(currentUrl);
  bool currentIsAuth = s.origin == webOrigin && isAuthPath(s.path);
  if ((currentIsAuth || authFlowActive) && t.origin.size() >= 8 && startsWith(t.origin, "https://")) {
    authFlowActive = true;
    return true;
  }
  return false;
}

bool NativeAccessPolicy::isNativeCallAllowed(const std::string& frameUrl, bool isMainFrame,
                                             const std::string& name, const std::string& idArgument) const {
  if (!isDocumentInScope(frameUrl, isMainFrame)) return false;
  if (anyTrustedPageCalls().count(name)) return true;
  if (pageKind == NativePageKind::kTitlebar) return titlebarPageCalls().count(name) != 0;
  if (pageKind == NativePageKind::kEditor) {
    AppRoute route = parseAppUrl(frameUrl).route;
    if (route == AppRoute::kFileWithId || route == AppRoute::kFile) {
      if (editorPageCalls().count(name)) return true;
      return name == "renameTab" && !page.fileId.empty() && idArgument == page.fileId;
    }
  }
  return false;
}

bool isDriveAuthPath(const std::string& path) {
  return path == "/drive/login" || path == "/drive/callback" || path == "/drive/authorize-handoff";
}

bool isAuthPath(const std::string& path) {
  return path == "/auth" || path == "/login" || path == "/callback" || isDriveAuthPath(path) ||
         startsWith(path, "/auth/");
}

bool hostMatchesAny(const std::string& host, const std::vector<std::string>& hosts) {
  for (const auto& entry : hosts) {
    if (host == entry) return true;
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(), entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

bool isActivityHost(const std::string& host) {
  static const std::vector<std::string> activity = {hosts::kActivity, hosts::kActivityTest};
  return hostMatchesAny(host, activity);
}

bool shouldOpenPopupExternally(const std::string& url) {
  AppUrl u = parseAppUrl(url);
  if (u.origin.empty()) return true;
  if (isActivityHost(u.host)) return true;
  bool own =
      isLoopbackHost(u.host) || u.host == AppConfig::webHost() || hostMatchesAny(u.host, ownServiceHosts());
  if (!own) return true;
  for (const char* root : {hosts::kProduction, hosts::kTest}) {
    std::string bare = std::string("https://") + root;
    if (url == bare || url == bare + "/") return true;
  }
  if (u.host == hosts::kDocs) return true;
  return u.path == "/community" || u.path == "/feedback" || u.path == "/drive/policy" ||
         u.path == "/drive/privacy" || u.path == "/drive/credits-pay";
}

bool isAlwaysExternal(const std::string& url) {
  AppUrl u = parseAppUrl(url);
  return !u.origin.empty() && (isActivityHost(u.host) || u.path == "/drive/credits-pay");
}

bool isWebUrl(const std::string& url) {
  AppUrl u = parseAppUrl(url);
  return startsWith(u.origin, "https://") || startsWith(u.origin, "http://");
}

bool isAppOrigin(const AppUrl& url) {
  return !url.origin.empty() &&
         (url.origin == AppConfig::kResourceOrigin || url.origin == "https://" + AppConfig::webHost());
}

bool isAppRoute(const std::string& url, bool drivesOnly) {
  AppUrl u = parseAppUrl(url);
  if (!isAppOrigin(u)) return false;
  return u.route == AppRoute::kDrive || (!drivesOnly && u.route == AppRoute::kFileWithId);
}

bool urlMatchesTab(const std::string& url, int64_t tabId) {
  AppUrl u = parseAppUrl(url);
  if (!isAppOrigin(u)) return false;
  if (tabId == -1) return u.route == AppRoute::kDrive;
  if (tabId >= 1) return u.route == AppRoute::kFileWithId && u.fileId == std::to_string(tabId);
  return false;
}

int64_t fileIdOf(const std::string& url) {
  AppUrl u = parseAppUrl(url);
  if (u.fileId.empty()) return 0;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(u.fileId.data(), u.fileId.data() + u.fileId.size(), value);
  if (ec != std::errc() || ptr != u.fileId.data() + u.fileId.size()) return 0;
  return value;
}

}  // namespace tovra
