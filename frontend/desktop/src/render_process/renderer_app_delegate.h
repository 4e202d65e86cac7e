#pragma once
// The desktop program's logic in the renderer process: reads each browser's extra information,
// decides per frame whether the page may reach native code, and wires the engine's functions into
// the editor page's JavaScript context. The view layer's render delegate underneath keeps the
// process's JavaScript bridge and serves the browser's bridge messages.

#include <set>
#include <string>

#include "cef_view/client/cef_view_render_delegate.h"
#include "frontend/desktop/src/render_process/native_access_handler.h"

namespace tovra {

class RendererAppDelegate : public cefview::CefViewRenderDelegate {
 public:
  // Defines velquinApp for every page of the renderer.
  void onWebKitInitialized() override;
  void onBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) override;
  void onBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  void onContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void onContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void onUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stackTrace) override;
  void onFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) override;

  bool webFallback() const { return webFallback_; }
  const std::set<std::string>& wiredFrames() const { return wiredFrames_; }

 private:
  // The renderer's side of the debugger hand-shake: sends this process's id over the Unix
  // socket named by the browser and waits for its answer.
  void waitForDebugger();

  CefRefPtr<NativeAccessHandler> nativeHandler_;
  bool lastFocusEditable_ = false;
  bool lastFocusTextInput_ = false;
  std::set<std::string> wiredFrames_;
  int debugPipe_ = -1;
  bool needStartupDialog_ = false;
  std::string debugPipeName_;
  bool webFallback_ = false;
};

}  // namespace tovra
