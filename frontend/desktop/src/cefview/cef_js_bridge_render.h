#pragma once
// The renderer's side of the generic JavaScript bridge between a page and the browser process:
// calls of browser-side functions with a page callback awaiting the answer, and page functions
// registered for the browser process to call, both kept per frame.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/cef/src/cef_browser.h"

namespace cefview {

class CefJsBridgeRender {
 public:
  // Sends "CallCppFunction" (name, argument text, callback id) from the current context's frame;
  // the callback, when given, waits for the browser's "ExecuteJsCallback". False without a
  // current context or frame.
  bool callCppFunction(const std::string& name, const std::string& argsJson, CefRefPtr<CefV8Value> callback);
  // Registers a page function of the current context's frame under `name`; an earlier one stays
  // unless `replace`.
  bool registerJsFunction(const std::string& name, CefRefPtr<CefV8Value> function, bool replace);
  bool unregisterJsFunction(const std::string& name);
  void removeFrameCallbacks(CefRefPtr<CefFrame> frame);
  void removeFrameFunctions(CefRefPtr<CefFrame> frame);

  size_t pendingCallbacks() const { return callbacks_.size(); }
  bool hasFunction(const std::string& frameId, const std::string& name) const {
    return functions_.count({frameId, name}) != 0;
  }

 private:
  struct Pending {
    std::string frameId;
    CefRefPtr<CefV8Context> context;
    CefRefPtr<CefV8Value> callback;
  };
  int64_t nextCallbackId_ = 0;
  std::map<int64_t, Pending> callbacks_;
  std::map<std::pair<std::string, std::string>, CefRefPtr<CefV8Value>> functions_;
};

// The bridge's page functions: call, register and unRegister reach the bridge; anything else
// (and every malformed call) is left unhandled with an exception text.
class CefJSHandler : public CefV8Handler {
 public:
  explicit CefJSHandler(std::shared_ptr<CefJsBridgeRender> bridge) : bridge_(std::move(bridge)) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 protected:
  const std::shared_ptr<CefJsBridgeRender>& bridge() const { return bridge_; }

 private:
  std::shared_ptr<CefJsBridgeRender> bridge_;
  IMPLEMENT_REFCOUNTING(CefJSHandler);
};

}  // namespace cefview
