#pragma once
// Which pages of a browser may reach native code. The browser process names, per browser, the
// page it opened and the remote origin that page is served from; frames are judged against that
// record. Parsing helpers of the web front end's URLs sit beside it.

#include <cstdint>
#include <string>

#include "platform/cef/src/cef_browser.h"

namespace tovra {

// The parts of a front-end URL. `origin` is scheme "://" host, with ":" port when the port is not
// the scheme's default; `path` starts with "/" (just "/" when the URL has none). `valid` is false
// for text without a scheme and host.
struct AppUrl {
  bool valid = false;
  std::string scheme;
  std::string host;
  int port = -1;
  std::string origin;
  std::string path;
  std::string query;
};

AppUrl parseAppUrl(const std::string& url);
// The numeric id of a document URL ("/file/<id>"), 0 without a valid signed 64-bit decimal id.
int64_t fileIdFromUrl(const std::string& url);
// The program's product version.
std::string appVersion();

// Records the browser's native scope (a popup gets none); replaces an earlier record of its id.
void registerNativeScope(CefRefPtr<CefBrowser> browser, const std::string& pageUrl,
                         const std::string& remoteOrigin);
// Drops the record of the browser's id when it holds this browser.
void unregisterNativeScope(CefRefPtr<CefBrowser> browser);
// Empty when the frame may use native code, else the reason it may not.
std::string checkNativeAccess(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              bool requireEditorDocument);
bool isNativeAccessAllowed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           bool requireEditorDocument);

}  // namespace tovra
