#pragma once
// Renderer side: per browser, the navigation policy of the page the browser was created for, and
// the judgement whether a frame may use native entry points.

#include <map>
#include <mutex>
#include <string>

#include "frontend/desktop/src/app/native_access_policy.h"
#include "platform/cef/src/cef_browser.h"

namespace tovra {

class NativeAccessRegistry {
 public:
  static NativeAccessRegistry& instance();

  void registerBrowser(CefRefPtr<CefBrowser> browser, const std::string& pageUrl,
                       const std::string& webOriginUrl);
  void unregisterBrowser(CefRefPtr<CefBrowser> browser);
  // Empty when the frame is authorised; otherwise the reason.
  std::string authorizeFrame(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool requireEditor);
  bool isFrameAuthorized(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, bool requireEditor);

 private:
  struct Entry {
    CefRefPtr<CefBrowser> browser;
    NativeAccessPolicy policy;
  };
  std::mutex mutex_;
  std::map<int, Entry> entries_;
};

// The exception text of a refused native call.
std::string nativeAccessDeniedMessage(const std::string& functionName, const std::string& verdict);

}  // namespace tovra
