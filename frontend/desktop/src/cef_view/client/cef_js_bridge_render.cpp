#include "cef_view/client/cef_js_bridge_render.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "cef_view/client/cef_js_bridge_browser.h"
#include "cef_view/client/v8_list_copy.h"

namespace cefview {

namespace {

std::atomic<uint64_t> gBridgeCount{0};

std::string makeBridgeId() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return std::to_string(static_cast<long long>(getpid())) + ":" +
         std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + ":" +
         std::to_string(gBridgeCount.fetch_add(1));
}

bool isString(const CefRefPtr<CefV8Value>& value) {
  return value && value->IsString();
}

bool isFunction(const CefRefPtr<CefV8Value>& value) {
  return value && value->IsFunction();
}

CefString stringOf(const CefRefPtr<CefV8Value>& value) {
  return isString(value) ? value->GetStringValue() : CefString();
}

}  // namespace

CefJsBridgeRender::CefJsBridgeRender() : bridgeId_(makeBridgeId()) {}

bool CefJsBridgeRender::callNativeFunction(const CefString& functionName, const CefString& params,
                                           CefRefPtr<CefV8Value> callback) {
  const int32_t id = nextCallbackId_;
  if (id < 0 || callbacks_.count(id)) return false;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  if (!context || !context->IsValid()) return false;
  CefRefPtr<CefFrame> frame = context->GetFrame();
  if (!frame || !frame->IsValid()) return false;

  const std::string callId = bridgeId_ + ":" + std::to_string(id);
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kCallCppFunctionMessage);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, functionName);
  args->SetString(1, params);
  args->SetString(3, callId);
  if (callback) {
    args->SetInt(2, id);
    callbacks_[id] = PendingCall{context, callback, callId, frame->GetIdentifier()};
    // Past the largest id the counter turns negative, which refuses every further call.
    nextCallbackId_ = static_cast<int32_t>(static_cast<uint32_t>(id) + 1u);
  } else {
    args->SetInt(2, -1);
  }
  frame->SendProcessMessage(PID_BROWSER, message);
  return true;
}

bool CefJsBridgeRender::executeJsCallback(int32_t callbackId, const CefString& answer,
                                          const CefString& callId, CefRefPtr<CefFrame> frame) {
  auto it = callbacks_.find(callbackId);
  if (it == callbacks_.end()) return false;
  if (callId.empty() || callId.ToString() != it->second.callId) return false;
  CefRefPtr<CefV8Context> frameContext = frame && frame->IsValid() ? frame->GetV8Context() : nullptr;
  const PendingCall call = it->second;
  if (!call.context || !call.context->IsValid() || !frameContext || !call.context->IsSame(frameContext) ||
      !call.callback)
    return false;
  if (!call.context->Enter()) return false;
  call.callback->ExecuteFunction(nullptr, {CefV8Value::CreateString(answer)});
  call.context->Exit();
  callbacks_.erase(callbackId);
  return true;
}

bool CefJsBridgeRender::registerJsFunction(const CefString& functionName, CefRefPtr<CefV8Value> function,
                                           bool replace) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  if (!frame) return false;
  const std::pair<CefString, CefString> key(functionName, frame->GetIdentifier());
  if (replace) {
    functions_[key] = function;
    return true;
  }
  return functions_.emplace(key, function).second;
}

bool CefJsBridgeRender::unRegisterJsFunction(const CefString& functionName, CefRefPtr<CefFrame> frame) {
  if (!frame) return false;
  return functions_.erase({functionName, frame->GetIdentifier()}) != 0;
}

bool CefJsBridgeRender::executeJsFunction(const CefString& functionName, const CefString& params,
                                          CefRefPtr<CefFrame> frame, int32_t callbackId) {
  if (!frame) return false;
  auto it = functions_.find({functionName, frame->GetIdentifier()});
  if (it == functions_.end()) return false;
  const CefRefPtr<CefV8Value> function = it->second;
  CefRefPtr<CefV8Context> context = frame->GetV8Context();
  if (!context || !context->IsValid() || !context->Enter()) return false;

  CefRefPtr<CefV8Value> result =
      function ? function->ExecuteFunction(
                     nullptr, {CefV8Value::CreateString(functionName), CefV8Value::CreateString(params)})
               : nullptr;
  if (result && result->IsObject()) {
    CefRefPtr<CefV8Value> json = context->GetGlobal()->GetValue("JSON");
    CefRefPtr<CefV8Value> stringify = json && json->IsObject() ? json->GetValue("stringify") : nullptr;
    CefRefPtr<CefV8Value> text = isFunction(stringify) ? stringify->ExecuteFunction(json, {result}) : nullptr;
    if (text) {
      CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kExecuteCppCallbackMessage);
      message->GetArgumentList()->SetString(0, text->GetStringValue());
      message->GetArgumentList()->SetInt(1, callbackId);
      frame->SendProcessMessage(PID_BROWSER, message);
    }
  }
  context->Exit();
  return true;
}

void CefJsBridgeRender::removeCallbacksWithFrame(CefRefPtr<CefFrame> frame) {
  if (callbacks_.empty() || !frame) return;
  const CefString frameId = frame->GetIdentifier();
  for (auto it = callbacks_.begin(); it != callbacks_.end();)
    it = it->second.frameId == frameId ? callbacks_.erase(it) : std::next(it);
}

bool CefJsBridgeRender::removeFunctionsWithFrame(CefRefPtr<CefFrame> frame) {
  if (!frame) return false;
  const CefString frameId = frame->GetIdentifier();
  bool removed = false;
  for (auto it = functions_.begin(); it != functions_.end();) {
    if (it->first.second == frameId) {
      it = functions_.erase(it);
      removed = true;
    } else {
      ++it;
    }
  }
  return removed;
}

bool CefJSHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>&, CefString& exception) {
  const std::string function = name.ToString();
  const bool oneArgument =
      function == "unRegister" || function == "removeMessageCallback" || function == "sendMessage";
  if (arguments.size() < (oneArgument ? 1u : 2u)) {
    exception = "Invalid arguments.";
    return false;
  }
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefV8Context> entered = CefV8Context::GetEnteredContext();
  CefRefPtr<CefFrame> frame = context ? context->GetFrame() : nullptr;
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  if (!context || !entered || !context->IsSame(entered) || !frame || !browser) {
    exception = "Invalid context.";
    return false;
  }

  if (function == "call") {
    const CefString functionName = stringOf(arguments[0]);
    CefString params = "{}";
    CefRefPtr<CefV8Value> callback;
    if (isString(arguments[0]) && isFunction(arguments[1])) {
      callback = arguments[1];
    } else if (arguments.size() > 2 && isString(arguments[0]) && isString(arguments[1]) &&
               isFunction(arguments[2])) {
      params = arguments[1]->GetStringValue();
      callback = arguments[2];
    } else {
      exception = "Invalid arguments.";
      return false;
    }
    const bool sent = bridge_ && bridge_->callNativeFunction(functionName, params, callback);
    if (!sent) exception = "Failed to call function " + functionName.ToString() + ".";
    return sent;
  }
  if (function == "register" || function == "setMessageCallback") {
    if (!isString(arguments[0]) || !isFunction(arguments[1])) {
      exception = "Invalid arguments.";
      return false;
    }
    const bool registered =
        bridge_ && bridge_->registerJsFunction(arguments[0]->GetStringValue(), arguments[1], true);
    if (!registered) exception = "Failed to register function.";
    return registered;
  }
  if (function == "unRegister" || function == "removeMessageCallback") {
    if (!isString(arguments[0])) {
      exception = "Invalid arguments.";
      return false;
    }
    const bool removed = bridge_ && bridge_->unRegisterJsFunction(arguments[0]->GetStringValue(), frame);
    if (!removed) exception = "Failed to unRegister function.";
    return removed;
  }
  if (function == "sendMessage") {
    if (arguments.size() > 2 || !isString(arguments[0]) || arguments[0]->GetStringValue().empty())
      return false;
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(arguments[0]->GetStringValue());
    if (arguments.size() == 2) {
      const CefRefPtr<CefV8Value>& payload = arguments[1];
      if (payload && payload->IsArray())
        copyV8ArrayToList(payload, message->GetArgumentList());
      else if (isString(payload))
        message->GetArgumentList()->SetString(0, payload->GetStringValue());
    }
    frame->SendProcessMessage(PID_BROWSER, message);
    return true;
  }
  return false;
}

}  // namespace cefview
