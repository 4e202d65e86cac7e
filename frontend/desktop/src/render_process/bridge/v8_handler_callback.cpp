#include "frontend/desktop/src/render_process/bridge/v8_handler_callback.h"

#include <vector>

#include "frontend/desktop/src/editor_wrapper/bridge_native.h"
#include "frontend/desktop/src/render_process/bridge/v8_handler_api.h"

namespace tovra {

namespace {

using Flag = std::shared_ptr<std::atomic<bool>>;

struct Registration {
  CefRefPtr<CefV8Value> function;
  CefRefPtr<CefV8Context> context;
  Flag cancelled;
};

// Touched only on the renderer thread.
struct CallbackState {
  Registration event;
  std::unordered_map<std::string, Registration> utilities;
};

CallbackState& state() {
  static auto* s = new CallbackState();
  return *s;
}

Flag newFlag() {
  return std::make_shared<std::atomic<bool>>(false);
}

void raise(const Flag& flag) {
  if (flag) flag->store(true);
}

bool registerCallback(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&, CefString& exception) {
  if (arguments.size() != 1 || !arguments[0]->IsFunction()) {
    exception = "Invalid arguments";
    return false;
  }
  Registration& event = state().event;
  event.function = arguments[0];
  event.context = CefV8Context::GetCurrentContext();
  event.cancelled = newFlag();
  setEventCallback(&forwardBridgeEvent);
  return true;
}

bool unregisterCallback(const CefV8ValueList&, CefRefPtr<CefV8Value>&, CefString&) {
  clearEventCallback();
  Registration& event = state().event;
  raise(event.cancelled);
  event = Registration();
  return true;
}

bool generateEventId(const CefV8ValueList&, CefRefPtr<CefV8Value>& retval, CefString&) {
  retval = CefV8Value::CreateUInt(static_cast<uint32_t>(nextEventCallbackId()));
  return true;
}

bool registerJsUtils(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&, CefString& exception) {
  if (arguments.size() != 2 || !arguments[0]->IsString() || !arguments[1]->IsFunction()) {
    exception = "Invalid arguments: expected a name (string) and a function";
    return false;
  }
  auto& utilities = state().utilities;
  utilities[arguments[0]->GetStringValue().ToString()] =
      Registration{arguments[1], CefV8Context::GetCurrentContext(), newFlag()};
  if (utilities.size() == 1) setJsUtilCallback(&forwardJsUtilCall);
  return true;
}

bool unregisterJsUtils(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&, CefString& exception) {
  auto& utilities = state().utilities;
  if (arguments.empty()) {
    clearJsUtilCallbacks();
    for (auto& [name, registration] : utilities) raise(registration.cancelled);
    utilities.clear();
    return true;
  }
  if (arguments.size() != 1 || !arguments[0]->IsString()) {
    exception = "Invalid arguments: expected no argument or a name (string)";
    return false;
  }
  auto it = utilities.find(arguments[0]->GetStringValue().ToString());
  if (it == utilities.end()) {
    exception = "Handle not found";
    return false;
  }
  raise(it->second.cancelled);
  utilities.erase(it);
  if (utilities.empty()) clearJsUtilCallbacks();
  return true;
}

bool callbackJsUtil(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>&, CefString& exception) {
  if (arguments.size() != 2 || !arguments[0]->IsUInt() || !arguments[1]->IsUInt()) {
    exception = "Invalid arguments: expected two uint values (handle, id)";
    return false;
  }
  invokeJsUtilCallback(arguments[0]->GetUIntValue(), arguments[1]->GetUIntValue());
  return true;
}

const V8FunctionTable kFunctions({
    {"registerCallback", &registerCallback},
    {"unregisterCallback", &unregisterCallback},
    {"generateEventId", &generateEventId},
    {"registerJsUtils", &registerJsUtils},
    {"unregisterJsUtils", &unregisterJsUtils},
    {"callbackJsUtil", &callbackJsUtil},
});

bool usable(const Registration& registration) {
  return registration.function && registration.context && registration.context->IsValid();
}

}  // namespace

void V8HandlerCallback::install(CefRefPtr<CefV8Context> context) {
  kFunctions.install(context, new V8HandlerCallback());
}

bool V8HandlerCallback::Execute(const CefString& name, CefRefPtr<CefV8Value> object,
                                const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                                CefString& exception) {
  return kFunctions.execute(name, object, arguments, retval, exception);
}

JsCallbackTask::JsCallbackTask(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> function,
                               uint32_t first, uint64_t second, uint32_t buffer,
                               std::shared_ptr<std::atomic<bool>> cancelled, bool utilityCall)
    : context_(std::move(context)),
      function_(std::move(function)),
      first_(first),
      second_(second),
      buffer_(buffer),
      cancelled_(std::move(cancelled)),
      utilityCall_(utilityCall) {}

void JsCallbackTask::Execute() {
  const bool deliverable = !(cancelled_ && cancelled_->load()) && context_ && context_->IsValid() &&
                           function_ && function_->IsValid() && function_->IsFunction() && context_->Enter();
  if (!deliverable) {
    // Nobody will read the buffer now, nor answer the call.
    freeApiBuffer(buffer_);
    if (utilityCall_) cancelJsUtilCall(second_);
    return;
  }
  CefV8ValueList arguments = {CefV8Value::CreateUInt(first_),
                              CefV8Value::CreateUInt(static_cast<uint32_t>(second_))};
  (void)function_->ExecuteFunction(nullptr, arguments);
  function_->ClearException();
  context_->Exit();
}

void forwardBridgeEvent(bridge::BridgeEvent kind, uint32_t handle) {
  const Registration& event = state().event;
  if (!usable(event)) {
    freeApiBuffer(handle);
    return;
  }
  CefPostTask(TID_RENDERER, CefRefPtr<CefTask>(new JsCallbackTask(event.context, event.function,
                                                                  static_cast<uint32_t>(kind), handle, handle,
                                                                  event.cancelled)));
}

int forwardJsUtilCall(const std::string& name, uint32_t handle, uint64_t callbackId) {
  auto& utilities = state().utilities;
  auto it = utilities.find(name);
  if (it == utilities.end() || !it->second.function || !it->second.context) {
    freeApiBuffer(handle);
    return -1;
  }
  CefPostTask(TID_RENDERER,
              CefRefPtr<CefTask>(new JsCallbackTask(it->second.context, it->second.function, handle,
                                                    callbackId, handle, it->second.cancelled, true)));
  return 0;
}

void releaseCallbacksForContext(CefRefPtr<CefV8Context> context) {
  if (!context || !context->IsValid()) return;
  CallbackState& s = state();
  if (s.event.context && s.event.context->IsSame(context)) {
    // No page function is left to receive events: stop the registry producing them.
    clearEventCallback();
    raise(s.event.cancelled);
    s.event = Registration();
  }
  bool removed = false;
  for (auto it = s.utilities.begin(); it != s.utilities.end();) {
    if (it->second.context && it->second.context->IsSame(context)) {
      raise(it->second.cancelled);
      it = s.utilities.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  if (removed && s.utilities.empty()) clearJsUtilCallbacks();
}

}  // namespace tovra
