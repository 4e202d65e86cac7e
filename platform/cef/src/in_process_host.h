#pragma once
// A browser and a renderer in one process, pumped by the caller.
//
// The host owns the renderer: a V8 isolate locked and entered on the thread that creates the
// host (the renderer thread; TID_RENDERER and TID_UI are bound to it too). It calls the
// application's CefRenderProcessHandler as CEF does (OnWebKitInitialized once, then per browser
// and per JavaScript context), gives each frame a context running the page runtime, and carries
// process messages both ways through the TID_UI (browser) and TID_RENDERER (renderer) runners.
// Nothing runs until pump() or advance(); lifecycle calls (browser creation, navigation, script
// runs) happen at once.
//
// One host at a time per process: the named runners are process-wide, and a host closes them
// (dropping what is still queued) when it goes.
//
// Objects returned by createBrowser/createPopup/createSubFrame are the browser-side views;
// rendererBrowser/rendererFrame give the renderer-side views of the same browser or frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/cef/src/cef_app.h"

namespace cef {

struct BrowserMessage {
  int browserId = 0;
  CefString frameId;
  CefRefPtr<CefProcessMessage> message;
};

struct ConsoleMessage {
  CefString frameId;
  CefString level;  // "log", "info", "warn", "error", "debug"
  CefString text;
};

class InProcessHost {
 public:
  // `app` supplies the renderer's handler; `client`, when given, receives the renderer's messages
  // on TID_UI (they are recorded either way).
  explicit InProcessHost(CefRefPtr<CefApp> app, CefRefPtr<CefClient> client = nullptr);
  ~InProcessHost();
  InProcessHost(const InProcessHost&) = delete;
  InProcessHost& operator=(const InProcessHost&) = delete;

  CefRefPtr<CefBrowser> createBrowser(const CefString& url,
                                      CefRefPtr<CefDictionaryValue> extraInfo = nullptr);
  CefRefPtr<CefBrowser> createPopup(CefRefPtr<CefBrowser> opener, const CefString& url,
                                    CefRefPtr<CefDictionaryValue> extraInfo = nullptr);
  CefRefPtr<CefFrame> createSubFrame(CefRefPtr<CefFrame> parent, const CefString& name, const CefString& url);
  // Releases the frame's context (and its sub-frames') and gives it a new one at `url`.
  void navigate(CefRefPtr<CefFrame> frame, const CefString& url);
  // Navigates the frame to `url` and loads the document: custom schemes through their handler
  // factories, http(s) through CefURLRequest, data: URLs decoded. An HTML document's <title>
  // becomes document.title and its scripts, inline and src, run in document order in the new
  // context (a script that fails to load is skipped); then the window gets "load". `done` runs on
  // the renderer thread with the document's status (0 when none came). Loads finish while the
  // caller pumps.
  void loadUrl(CefRefPtr<CefFrame> frame, const CefString& url,
               std::function<void(int status)> done = nullptr);
  void removeFrame(CefRefPtr<CefFrame> frame);
  void closeBrowser(CefRefPtr<CefBrowser> browser);

  CefRefPtr<CefBrowser> rendererBrowser(CefRefPtr<CefBrowser> browser);
  CefRefPtr<CefFrame> rendererFrame(CefRefPtr<CefFrame> frame);

  // Runs a script at the top level of the frame's context: an uncaught exception goes to
  // OnUncaughtException and gives false; microtasks run afterwards.
  bool runScript(CefRefPtr<CefFrame> frame, const CefString& code, const CefString& scriptUrl = CefString(),
                 int startLine = 1, CefRefPtr<CefV8Value>* result = nullptr);
  // Runs a CommonJS module (module.exports) in the frame and makes its exports the global
  // `globalName` (a JavaScript identifier).
  bool loadCommonJs(CefRefPtr<CefFrame> frame, const std::string& source, const std::string& globalName,
                    const CefString& scriptUrl);

  // The host of this thread's renderer, or null.
  static InProcessHost* current();
  // Gives the browser the browser-side controls GetHost returns, and the client that receives
  // its renderer's messages (instead of the host's client) when `client` is given.
  void setBrowserHost(CefRefPtr<CefBrowser> browser, CefRefPtr<CefBrowserHost> host,
                      CefRefPtr<CefClient> client = nullptr);

  // document.hidden (with "visibilitychange") in every frame of the browser.
  void setHidden(CefRefPtr<CefBrowser> browser, bool hidden);
  // A "blur" or "focus" event on the frame's window.
  void windowEvent(CefRefPtr<CefFrame> frame, const CefString& type);

  // Runs TID_UI and TID_RENDERER until both are idle; returns the number of tasks run.
  int pump();
  // Moves both runners' virtual clocks forward by `ms`, running what falls due on the way.
  int advance(int64_t ms);

  const std::vector<BrowserMessage>& messagesToBrowser() const;
  void clearMessages();
  const std::vector<ConsoleMessage>& consoleMessages() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace cef
