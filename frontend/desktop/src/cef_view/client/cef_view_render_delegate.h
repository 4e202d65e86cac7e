#pragma once
// The renderer process's delegate of the application object: it gives every page the bridge
// object `cefViewApp` (extension "v8/cefViewApp"), routes the browser's bridge messages to the
// process's bridge, drops a frame's bridge state when its JavaScript context goes, and tells the
// browser when focus moves onto or off an editable element ("FocusedNodeChanged", with the caret
// rectangle when there is one).

#include <memory>

#include "cef_view/client/cef_js_bridge_render.h"
#include "cef_view/global/cef_view_app_delegate_interface.h"

namespace cefview {

inline constexpr char kFocusedNodeChangedMessage[] = "FocusedNodeChanged";
inline constexpr char kCefViewAppExtensionName[] = "v8/cefViewApp";

// The script of the extension: the global `cefViewApp` with its six bridge functions.
const char* cefViewAppExtensionScript();

class CefViewRenderDelegate : public CefViewAppDelegateInterface {
 public:
  void onWebKitInitialized() override;
  void onBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) override;
  void onContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void onFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  bool onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) override;

  // Appends {caretX, caretY, caretWidth, caretHeight} of the frame's focused element to the
  // message's arguments when `node` is editable and the element's box is not empty.
  static void appendCaretRect(CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node,
                              CefRefPtr<CefProcessMessage> message);

  const std::shared_ptr<CefJsBridgeRender>& bridge() const { return bridge_; }

 protected:
  bool lastFocusedEditable_ = false;
  std::shared_ptr<CefJsBridgeRender> bridge_;
};

}  // namespace cefview
