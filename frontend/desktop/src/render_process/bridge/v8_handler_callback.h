#pragma once
// The page's side of engine events and utility calls on window.cefExtension: registration of the
// functions that receive them, answers to utility calls, and the forwarding functions that carry
// each event or call to the renderer thread and into JavaScript.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "bridge/include/bridge/base/event_registry.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/cef_v8.h"

namespace tovra {

class V8HandlerCallback : public CefV8Handler {
 public:
  // Adds registerCallback, unregisterCallback, generateEventId, registerJsUtils,
  // unregisterJsUtils and callbackJsUtil.
  static void install(CefRefPtr<CefV8Context> context);
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(V8HandlerCallback);
};

// Calls a page function with two unsigned values on the renderer thread, unless its registration
// was withdrawn (the flag raised) or its context has gone. A call that is not made releases the
// buffer it carries (`buffer`), so no event or request buffer outlives its delivery.
class JsCallbackTask : public CefTask {
 public:
  // With `utilityCall`, `second` is the utility call's id, whose completion is dropped when the
  // call cannot be delivered.
  JsCallbackTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> function, uint32_t first,
                 uint64_t second, uint32_t buffer, std::shared_ptr<std::atomic<bool>> cancelled,
                 bool utilityCall = false);
  void Execute() override;

 private:
  CefRefPtr<CefV8Context> context_;
  CefRefPtr<CefV8Value> function_;
  uint32_t first_;
  uint64_t second_;
  uint32_t buffer_;
  std::shared_ptr<std::atomic<bool>> cancelled_;
  bool utilityCall_ = false;
  IMPLEMENT_REFCOUNTING(JsCallbackTask);
};

// Registered with the event registry: posts the event to the page's event function.
void forwardBridgeEvent(bridge::BridgeEvent kind, uint32_t handle);
// Registered with the utility registry: posts the call to the page's function of that name.
int forwardJsUtilCall(const std::string& name, uint32_t handle, uint64_t callbackId);
// Drops the registrations made in a context that is going away.
void releaseCallbacksForContext(CefRefPtr<CefV8Context> context);

}  // namespace tovra
