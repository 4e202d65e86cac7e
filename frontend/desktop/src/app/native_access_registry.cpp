#include "frontend/desktop/src/app/native_access_registry.h"

namespace tovra {

NativeAccessRegistry& NativeAccessRegistry::instance() {
  static NativeAccessRegistry registry;
  return registry;
}

void NativeAccessRegistry::registerBrowser(CefRefPtr<CefBrowser> browser, const std::string& pageUrl,
                                           const std::string& webOriginUrl) {
  if (!browser || browser->IsPopup()) return;
  std::lock_guard lock(mutex_);
  Entry& entry = entries_[browser->GetIdentifier()];
  entry.browser = browser;
  entry.policy = NativeAccessPolicy::create(pageUrl, webOriginUrl);
}

void NativeAccessRegistry::unregisterBrowser(CefRefPtr<CefBrowser> browser) {
  if (!browser) return;
  std::lock_guard lock(mutex_);
  auto it = entries_.find(browser->GetIdentifier());
  if (it != entries_.end() && it->second.browser && it->second.browser->IsSame(browser)) entries_.erase(it);
}

std::string NativeAccessRegistry::authorizeFrame(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                 bool requireEditor) {
  if (!browser || !frame || !frame->IsValid() || !browser->IsValid()) return "frame unavailable";
  if (browser->IsPopup()) return "popup not authorized";
  if (!frame->IsMain()) return "subframe not authorized";
  CefRefPtr<CefBrowser> owner = frame->GetBrowser();
  if (!owner || !owner->IsSame(browser)) return "frame browser mismatch";
  std::lock_guard lock(mutex_);
  auto it = entries_.find(browser->GetIdentifier());
  if (it == entries_.end()) return "browser identity missing";
  const Entry& entry = it->second;
  if (!entry.browser || !entry.browser->IsSame(browser)) return "browser instance replaced";
  if (entry.policy.pageKind == NativePageKind::kNone) return "initial page not authorized";
  std::string url = frame->GetURL().ToString();
  if (!entry.policy.isDocumentInScope(url, true)) return "document outside native scope";
  if (!requireEditor) return {};
  AppRoute route = parseAppUrl(url).route;
  if (entry.policy.pageKind == NativePageKind::kEditor &&
      (route == AppRoute::kFileWithId || route == AppRoute::kFile))
    return {};
  return "not an editor document";
}

bool NativeAccessRegistry::isFrameAuthorized(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             bool requireEditor) {
  return authorizeFrame(std::move(browser), std::move(frame), requireEditor).empty();
}

std::string nativeAccessDeniedMessage(const std::string& functionName, const std::string& verdict) {
  return "Native access denied: " + functionName + " (" + verdict + ")";
}

}  // namespace tovra
