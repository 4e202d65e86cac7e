#pragma once
// The renderer process's half of the JavaScript bridge (messages in cef_js_bridge_browser.h):
// the page's calls of native functions wait here for their answers, and the page functions that
// frames register for native code are kept here per frame. One bridge serves every browser and
// frame of the process, on the renderer's main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/cef/src/cef_browser.h"

namespace cefview {

class CefJsBridgeRender {
 public:
  // Takes a new bridge identifier: process id, steady-clock nanoseconds and a process-wide count.
  CefJsBridgeRender();
  CefJsBridgeRender(const CefJsBridgeRender&) = delete;
  CefJsBridgeRender& operator=(const CefJsBridgeRender&) = delete;

  // Sends "CallCppFunction" from the frame of the current context; `callback` (a function, or
  // null for none) waits for the answer.
  bool callNativeFunction(const CefString& functionName, const CefString& params,
                          CefRefPtr<CefV8Value> callback);
  // Serves an "ExecuteJsCallback" that arrived on `frame`: calls the waiting callback with the
  // answer when the call id and the frame's context are still those of the call.
  bool executeJsCallback(int32_t callbackId, const CefString& answer, const CefString& callId,
                         CefRefPtr<CefFrame> frame);
  // Registers `function` for the frame of the current context.
  bool registerJsFunction(const CefString& functionName, CefRefPtr<CefV8Value> function, bool replace);
  bool unRegisterJsFunction(const CefString& functionName, CefRefPtr<CefFrame> frame);
  // Serves a "CallJsFunction": runs the frame's function with (name, params) and, when it
  // returns an object, answers with its JSON text in "ExecuteCppCallback".
  bool executeJsFunction(const CefString& functionName, const CefString& params, CefRefPtr<CefFrame> frame,
                         int32_t callbackId);
  // Forget the frame's waiting calls and registered functions (its context went away).
  void removeCallbacksWithFrame(CefRefPtr<CefFrame> frame);
  bool removeFunctionsWithFrame(CefRefPtr<CefFrame> frame);

  const std::string& bridgeId() const { return bridgeId_; }
  size_t pendingCallbacks() const { return callbacks_.size(); }
  bool hasFunction(const CefString& frameId, const CefString& functionName) const {
    return functions_.count({functionName, frameId}) != 0;
  }

 private:
  struct PendingCall {
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> callback;
    std::string callId;
    CefString frameId;
  };

  std::string bridgeId_;
  int32_t nextCallbackId_ = 0;
  std::map<int32_t, PendingCall> callbacks_;
  // Keyed by function name, then frame identifier.
  std::map<std::pair<CefString, CefString>, CefRefPtr<CefV8Value>> functions_;
};

// The native functions behind the page's bridge object: "call", "register", "unRegister",
// "setMessageCallback", "removeMessageCallback" and "sendMessage". A failure gives false with
// an exception text (none for "sendMessage" and unknown names); retval is never set.
class CefJSHandler : public CefV8Handler {
 public:
  explicit CefJSHandler(std::shared_ptr<CefJsBridgeRender> bridge = nullptr) : bridge_(std::move(bridge)) {}

  void attachBridge(std::shared_ptr<CefJsBridgeRender> bridge) { bridge_ = std::move(bridge); }

  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 protected:
  const std::shared_ptr<CefJsBridgeRender>& bridge() const { return bridge_; }

 private:
  std::shared_ptr<CefJsBridgeRender> bridge_;
  IMPLEMENT_REFCOUNTING(CefJSHandler);
};

}  // namespace cefview
