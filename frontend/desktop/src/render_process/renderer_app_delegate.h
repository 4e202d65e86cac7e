#pragma once
// The desktop program's logic in the renderer process: reads each browser's extra information,
// decides per frame whether the page may reach native code, and wires the engine's functions into
// the editor page's JavaScript context.

#include <set>
#include <string>

#include "cef_view/client/cef_js_bridge_render.h"
#include "frontend/desktop/src/render_process/native_access_handler.h"
#include "platform/cef/src/cef_app.h"

namespace tovra {

class RendererAppDelegate : public CefRenderProcessHandler {
 public:
  // Defines velquinApp for every page of the renderer.
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stackTrace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) override;

  bool webFallback() const { return webFallback_; }
  const std::set<std::string>& wiredFrames() const { return wiredFrames_; }
  const std::shared_ptr<cefview::CefJsBridgeRender>& bridge() const { return bridge_; }

 private:
  // The renderer's side of the debugger hand-shake: sends this process's id over the Unix
  // socket named by the browser and waits for its answer.
  void waitForDebugger();

  std::shared_ptr<cefview::CefJsBridgeRender> bridge_;
  CefRefPtr<NativeAccessHandler> nativeHandler_;
  bool lastFocusEditable_ = false;
  bool lastFocusTextInput_ = false;
  std::set<std::string> wiredFrames_;
  int debugPipe_ = -1;
  bool needStartupDialog_ = false;
  std::string debugPipeName_;
  bool webFallback_ = false;

  IMPLEMENT_REFCOUNTING(RendererAppDelegate);
};

}  // namespace tovra
