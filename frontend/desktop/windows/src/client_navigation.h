#pragma once
// Navigation and popup rules of the browser client delegate: a hosted page may only show the
// application's own pages; web links elsewhere go to the user's web browser, everything else is
// dropped. All of it runs on the browser UI thread.

#include <functional>
#include <string>

#include "app/native_access_policy.h"
#include "platform/cef/src/cef_app.h"

namespace tovra {

// The delegate state these rules use.
struct NavigationState {
  NativeAccessPolicy* policy = nullptr;
  // Raised when the page leaves its document (registrations of the old page stop answering).
  uint64_t lifetime = 0;
  // Called with the raise: the storage bridge forgets the view's listeners.
  std::function<void()> unregisterView;
};

// True cancels the navigation.
bool OnBeforeBrowse(NavigationState& state, CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                    CefRefPtr<CefRequest> request);

// True cancels the popup. `baseDecision` is the view layer's own popup handling (true cancels);
// an allowed popup gets a plain client of its own in `client` and empty extra information.
bool OnBeforePopup(const CefString& targetUrl, const std::function<bool()>& baseDecision,
                   CefRefPtr<CefClient>& client, CefRefPtr<CefDictionaryValue>& extraInfo,
                   const std::function<CefRefPtr<CefClient>()>& makePlainClient);

// Hands a web link to the program registered for "http" (the URL as its one argument, no shell),
// or to the shell's "open" of the URL when none is registered. Anything but http(s) is ignored.
void openInSystemBrowser(const std::string& url);

}  // namespace tovra
