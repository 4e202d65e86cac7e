#pragma once
// The page side of the stored settings: the native functions "fileStorage", "sessionStorage"
// and "modelsConfig" of one browser, and the change listeners a page registers. A listener
// answers only while the page that registered it is still the delegate's current page.

#include <atomic>
#include <memory>
#include <string>

#include "app/native_access_policy.h"
#include "cef_view/client/cef_js_bridge_browser.h"

namespace tovra {

class TovraWebView;

using LifetimeCounter = std::atomic<int64_t>;

void registerStorageFunctions(cefview::CefJsBridgeBrowser& bridge, CefRefPtr<CefBrowser> browser);

// Registers a listener of `fileName` for `view` (session: the session kind). The filter stays
// true while `lifetime` lives and still holds the value it had here, and the policy trusts the
// frame. Installs the process-wide change forwarder on the first call.
void registerStorageListener(const std::string& fileName, bool session, TovraWebView* view,
                             const std::string& frameUrl, bool mainFrame, const NativeAccessPolicy& policy,
                             const std::shared_ptr<LifetimeCounter>& lifetime);

// Forgets every listener of `view`.
void unregisterStorageView(TovraWebView* view);

}  // namespace tovra
