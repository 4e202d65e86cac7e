#pragma once
// Which pages may call native functions, where main-frame navigations may go and which popups
// open inside the program. Every decision depends on URL text and the policy's own state only.

#include <cstdint>
#include <string>
#include <vector>

namespace tovra {

enum class AppRoute : int32_t { kOther = 0, kDrive = 1, kFileWithId = 2, kFile = 3, kTitlebar = 4 };
enum class NativePageKind : int32_t { kNone = 0, kTitlebar = 1, kDrive = 2, kEditor = 3 };

// The parsed form of a URL; every field is empty (route Other) when the URL is refused.
struct AppUrl {
  std::string origin;
  std::string host;
  std::string path;
  AppRoute route = AppRoute::kOther;
  std::string fileId;
};

AppUrl parseAppUrl(const std::string& url);
// The same through the full URL parser alone (parseAppUrl cuts canonical URLs directly); the
// two agree on every input.
AppUrl parseAppUrlByFullParser(const std::string& url);

class NativeAccessPolicy {
 public:
  static NativeAccessPolicy create(const std::string& pageUrl, const std::string& webBaseUrl);
  static NativeAccessPolicy createForWebOrigin(const std::string& pageUrl);

  bool isDocumentInScope(const std::string& url, bool isMainFrame) const;
  // True: the navigation proceeds. Tracks whether a sign-in flow is under way.
  bool checkMainFrameNavigation(const std::string& targetUrl, const std::string& currentUrl);
  bool isNativeCallAllowed(const std::string& frameUrl, bool isMainFrame, const std::string& name,
                           const std::string& idArgument) const;

  NativePageKind pageKind = NativePageKind::kNone;
  AppUrl page;
  std::string webOrigin;
  std::string localOrigin;
  bool authFlowActive = false;

 private:
  // The same, leaving the parsed URL in `parsed` (empty when it was not parsed).
  bool isDocumentInScope(const std::string& url, bool isMainFrame, AppUrl& parsed) const;
};

bool isAuthPath(const std::string& path);
bool isDriveAuthPath(const std::string& path);
bool shouldOpenPopupExternally(const std::string& url);
bool isAlwaysExternal(const std::string& url);
bool isWebUrl(const std::string& url);
bool isActivityHost(const std::string& host);
bool hostMatchesAny(const std::string& host, const std::vector<std::string>& hosts);
bool isAppOrigin(const AppUrl& url);
bool isAppRoute(const std::string& url, bool drivesOnly);
bool urlMatchesTab(const std::string& url, int64_t tabId);
int64_t fileIdOf(const std::string& url);

}  // namespace tovra
