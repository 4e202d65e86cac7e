#include "client_navigation.h"

#include "platform/win/src/shell_open.h"

namespace tovra {

namespace {

std::string beforeFragment(const std::string& url) {
  size_t hash = url.find('#');
  return hash == std::string::npos ? url : url.substr(0, hash);
}

}  // namespace

bool OnBeforeBrowse(NavigationState& state, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                    CefRefPtr<CefRequest> request) {
  if (!browser || !frame || !request) return true;
  if (!frame->IsMain()) return false;
  std::string newUrl = request->GetURL().ToString();
  std::string currentUrl = frame->GetURL().ToString();
  bool allowed = state.policy && state.policy->checkMainFrameNavigation(newUrl, currentUrl);
  if (allowed && !isAlwaysExternal(newUrl)) {
    if (newUrl != currentUrl && beforeFragment(newUrl) == beforeFragment(currentUrl)) return false;
    ++state.lifetime;
    if (state.unregisterView) state.unregisterView();
    return false;
  }
  if (isWebUrl(newUrl)) openInSystemBrowser(newUrl);
  return true;
}

bool OnBeforePopup(const CefString& targetUrl, const std::function<bool()>& baseDecision,
                   CefRefPtr<CefClient>& client, CefRefPtr<CefDictionaryValue>& extraInfo,
                   const std::function<CefRefPtr<CefClient>()>& makePlainClient) {
  std::string url = targetUrl.ToString();
  if (url == "about:blank") return true;
  if (parseAppUrl(url).origin.empty()) return true;
  if (shouldOpenPopupExternally(url)) {
    openInSystemBrowser(url);
    return true;
  }
  if (baseDecision && baseDecision()) return true;
  if (makePlainClient) client = makePlainClient();
  extraInfo = CefDictionaryValue::Create();
  return false;
}

void openInSystemBrowser(const std::string& url) {
  if (!isWebUrl(url)) return;
  std::string executable = platform::assocQueryExecutable("http");
  if (!executable.empty()) {
    platform::shellExecuteProgram(executable, url);
  } else {
    platform::shellOpen(url);
  }
}

}  // namespace tovra
