#include "frontend/desktop/src/app/native_access_policy.h"

#include <charconv>
#include <unordered_set>
#include <vector>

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

namespace {

// The route and file id that a parsed path names.
void routeFromPath(AppUrl& out) {
  out.fileId = fileIdFromPath(out.path);
  if (!out.fileId.empty())
    out.route = AppRoute::kFileWithId;
  else if (out.path == "/drive" || startsWith(out.path, "/drive/"))
    out.route = AppRoute::kDrive;
  else if (out.path == "/file" || out.path == "/file/")
    out.route = AppRoute::kFile;
  else if (out.path == "/titlebar.html")
    out.route = AppRoute::kTitlebar;
}

bool isHostChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

bool isPlainPathChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
      return true;
    default:
      return false;
  }
}

// Four decimal numbers of 0-255 without leading zeros: the form the full parser writes back.
bool isCanonicalIpv4(std::string_view host) {
  int parts = 0;
  size_t i = 0;
  while (i <= host.size()) {
    size_t end = host.find('.', i);
    if (end == std::string_view::npos) end = host.size();
    std::string_view part = host.substr(i, end - i);
    if (part.empty() || part.size() > 3 || (part.size() > 1 && part[0] == '0')) return false;
    int value = 0;
    for (char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255 || ++parts > 4) return false;
    i = end + 1;
  }
  return parts == 4;
}

// A path of plain characters with its "." and ".." segments resolved as URL parsing does.
std::string resolveDotSegments(std::string_view path) {
  std::vector<std::string_view> kept;
  size_t start = 1;
  while (true) {
    size_t end = path.find('/', start);
    const bool last = end == std::string_view::npos;
    std::string_view segment = path.substr(start, (last ? path.size() : end) - start);
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (segment == ".") {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    start = end + 1;
  }
  std::string out;
  out.reserve(path.size());
  for (std::string_view segment : kept) out.append("/").append(segment);
  if (out.empty()) out = "/";
  return out;
}

// The URLs the program meets are nearly always canonical: lower-case http, https or velquin, a
// lower-case host name or dotted IPv4 address, no user info, a plain port and a path without
// escapes (dot segments are resolved here). Such a URL is cut into its parts directly, giving what
// the full parser gives; anything else (returns false) goes through the full parser.
bool parseCanonicalAppUrl(std::string_view url, AppUrl& out) {
  for (char c : url)
    if (c <= ' ' || c > '~' || c == '\\' || c == '%') return false;
  std::string_view scheme;
  if (url.substr(0, 8) == "https://")
    scheme = "https";
  else if (url.substr(0, 7) == "http://")
    scheme = "http";
  else if (url.substr(0, 10) == "velquin://")
    scheme = "velquin";
  else
    return false;
  const size_t authorityStart = scheme.size() + 3;
  size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  if (authorityEnd == std::string_view::npos) authorityEnd = url.size();
  std::string_view authority = url.substr(authorityStart, authorityEnd - authorityStart);
  size_t colon = authority.find(':');
  std::string_view host = authority.substr(0, colon);
  std::string_view port = colon == std::string_view::npos ? std::string_view() : authority.substr(colon + 1);
  // Host: dot-separated non-empty labels of [a-z0-9-], not ending in a numeric-looking label (an
  // IPv4 form) and without punycode (which the full parser validates).
  if (host.empty() || host.front() == '.' || host.back() == '.') return false;
  size_t lastLabel = 0;
  for (size_t i = 0; i < host.size(); ++i) {
    char c = host[i];
    if (c == '.') {
      if (host[i - 1] == '.') return false;
      lastLabel = i + 1;
    } else if (!isHostChar(c)) {
      return false;
    }
  }
  if (host[lastLabel] >= '0' && host[lastLabel] <= '9' && !isCanonicalIpv4(host)) return false;
  if (host.substr(0, 4) == "xn--" || host.find(".xn--") != std::string_view::npos) return false;
  if (colon != std::string_view::npos) {
    if (scheme == "velquin") return false;  // refused; the full path says so
    if (port.empty() || port.size() > 5 || port.front() < '1' || port.front() > '9') return false;
    for (char c : port)
      if (c < '0' || c > '9') return false;
    if (port.size() == 5 && port > "65535") return false;
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443")) port = {};
  }
  // Path: plain characters only; "." and ".." segments are resolved.
  size_t pathEnd = url.find_first_of("?#", authorityEnd);
  if (pathEnd == std::string_view::npos) pathEnd = url.size();
  std::string_view path = url.substr(authorityEnd, pathEnd - authorityEnd);
  for (char c : path)
    if (!isPlainPathChar(c)) return false;
  bool dotSegment = false;
  for (size_t start = 0; start < path.size() && !dotSegment;) {
    size_t end = path.find('/', start + 1);
    std::string_view segment =
        path.substr(start + 1, (end == std::string_view::npos ? path.size() : end) - start - 1);
    dotSegment = segment == "." || segment == "..";
    if (end == std::string_view::npos) break;
    start = end;
  }
  out.origin.reserve(scheme.size() + 3 + host.size() + (port.empty() ? 0 : port.size() + 1));
  out.origin.append(scheme).append("://").append(host);
  if (!port.empty()) out.origin.append(":").append(port);
  out.host.assign(host);
  if (path.empty())
    out.path = "/";
  else if (dotSegment)
    out.path = resolveDotSegments(path);
  else
    out.path.assign(path);
  routeFromPath(out);
  return true;
}

}  // namespace

AppUrl parseAppUrl(const std::string& url) {
  AppUrl fast;
  if (parseCanonicalAppUrl(url, fast)) return fast;
  return parseAppUrlByFullParser(url);
}

AppUrl parseAppUrlByFullParser(const std::string& url) {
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
  routeFromPath(out);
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
  AppUrl parsed;
  return isDocumentInScope(url, isMainFrame, parsed);
}

bool NativeAccessPolicy::isDocumentInScope(const std::string& url, bool isMainFrame, AppUrl& u) const {
  if (!isMainFrame) return false;
  if (PerfTrace::instance().isRecording() && url.size() > 24 && startsWith(url, "data:text/html,quillmark-"))
    return true;
  if (pageKind == NativePageKind::kNone) return false;
  u = parseAppUrl(url);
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
  AppUrl parsed;
  if (!isDocumentInScope(frameUrl, isMainFrame, parsed)) return false;
  if (anyTrustedPageCalls().count(name)) return true;
  if (pageKind == NativePageKind::kTitlebar) return titlebarPageCalls().count(name) != 0;
  if (pageKind == NativePageKind::kEditor) {
    // A page in scope through the performance run's data URL was not parsed: parse it here.
    if (parsed.origin.empty()) parsed = parseAppUrl(frameUrl);
    AppRoute route = parsed.route;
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
