#include "cef_view/client/cef_view_render_delegate.h"

#include <cmath>
#include <limits>

#include "cef_view/client/cef_js_bridge_browser.h"

namespace cefview {

namespace {

// A number truncated toward zero into the 32-bit range; anything else is 0.
int caretCoordinate(const CefRefPtr<CefV8Value>& value) {
  if (!value || !value->IsDouble()) return 0;
  const double number = std::trunc(value->GetDoubleValue());
  if (std::isnan(number)) return 0;
  if (number <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (number >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int>(number);
}

bool isObject(const CefRefPtr<CefV8Value>& value) {
  return value && value->IsObject();
}

}  // namespace

const char* cefViewAppExtensionScript() {
  return "var cefViewApp;\n"
         "if (!cefViewApp) cefViewApp = {};\n"
         "(function () {\n"
         "  cefViewApp.sendMessage = function (name, args) {\n"
         "    native function sendMessage();\n"
         "    return sendMessage(name, args);\n"
         "  };\n"
         "  cefViewApp.setMessageCallback = function (name, callback) {\n"
         "    native function setMessageCallback();\n"
         "    return setMessageCallback(name, callback);\n"
         "  };\n"
         "  cefViewApp.removeMessageCallback = function (name) {\n"
         "    native function removeMessageCallback();\n"
         "    return removeMessageCallback(name);\n"
         "  };\n"
         "  cefViewApp.call = function (functionName, arg1, arg2) {\n"
         "    native function call();\n"
         "    if (typeof arg1 === 'function') return call(functionName, arg1);\n"
         "    return call(functionName, JSON.stringify(arg1), arg2);\n"
         "  };\n"
         "  cefViewApp.register = function (functionName, callback) {\n"
         "    native function register();\n"
         "    return register(functionName, callback);\n"
         "  };\n"
         "  cefViewApp.unRegister = function (functionName) {\n"
         "    native function unRegister();\n"
         "    return unRegister(functionName);\n"
         "  };\n"
         "})();\n";
}

void CefViewRenderDelegate::onWebKitInitialized() {
  CefRefPtr<CefJSHandler> handler = new CefJSHandler();
  if (!bridge_) bridge_ = std::make_shared<CefJsBridgeRender>();
  handler->attachBridge(bridge_);
  CefRegisterExtension(kCefViewAppExtensionName, cefViewAppExtensionScript(), handler);
}

void CefViewRenderDelegate::onBrowserCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefDictionaryValue>) {
  if (!bridge_) bridge_ = std::make_shared<CefJsBridgeRender>();
}

void CefViewRenderDelegate::onContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                              CefRefPtr<CefV8Context>) {
  if (!bridge_) return;
  bridge_->removeCallbacksWithFrame(frame);
  bridge_->removeFunctionsWithFrame(frame);
}

void CefViewRenderDelegate::onFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                                 CefRefPtr<CefDOMNode> node) {
  const bool editable = node && node->IsEditable();
  if (!editable && !lastFocusedEditable_) return;
  lastFocusedEditable_ = editable;
  if (!frame) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kFocusedNodeChangedMessage);
  message->GetArgumentList()->SetBool(0, editable);
  appendCaretRect(frame, node, message);
  frame->SendProcessMessage(PID_BROWSER, message);
}

void CefViewRenderDelegate::appendCaretRect(CefRefPtr<CefFrame> frame, CefRefPtr<CefDOMNode> node,
                                            CefRefPtr<CefProcessMessage> message) {
  if (!node || !node->IsEditable() || !frame || !message) return;
  CefRefPtr<CefV8Context> context = frame->GetV8Context();
  if (!context || !context->Enter()) return;
  int x = 0, y = 0, width = 0, height = 0;
  CefRefPtr<CefV8Value> document = context->GetGlobal()->GetValue("document");
  CefRefPtr<CefV8Value> element = isObject(document) ? document->GetValue("activeElement") : nullptr;
  CefRefPtr<CefV8Value> measure = isObject(element) ? element->GetValue("getBoundingClientRect") : nullptr;
  if (measure && measure->IsFunction()) {
    CefRefPtr<CefV8Value> box = measure->ExecuteFunction(element, {});
    if (isObject(box)) {
      x = caretCoordinate(box->GetValue("x"));
      y = caretCoordinate(box->GetValue("y"));
      width = caretCoordinate(box->GetValue("width"));
      height = caretCoordinate(box->GetValue("height"));
    }
  }
  context->Exit();
  if (width <= 0 && height <= 0) return;
  CefRefPtr<CefDictionaryValue> caret = CefDictionaryValue::Create();
  caret->SetInt("caretX", x);
  caret->SetInt("caretY", y);
  caret->SetInt("caretWidth", width);
  caret->SetInt("caretHeight", height);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetDictionary(args->GetSize(), caret);
}

bool CefViewRenderDelegate::onProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                                     CefProcessId, CefRefPtr<CefProcessMessage> message) {
  if (!message) return false;
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == kExecuteJsCallbackMessage) {
    if (!bridge_ || args->GetSize() <= 2 || args->GetType(0) != VTYPE_INT ||
        args->GetType(1) != VTYPE_STRING || args->GetType(2) != VTYPE_STRING)
      return true;
    bridge_->executeJsCallback(args->GetInt(0), args->GetString(1), args->GetString(2), frame);
    return false;
  }
  if (name == kCallJsFunctionMessage) {
    const CefString functionName = args->GetString(0);
    const CefString params = args->GetString(1);
    const int32_t callbackId = args->GetInt(2);
    const CefString target = args->GetString(3);
    if (bridge_ && frame && frame->IsValid() && (target.empty() || target == frame->GetIdentifier()))
      bridge_->executeJsFunction(functionName, params, frame, callbackId);
    return false;
  }
  return false;
}

}  // namespace cefview
