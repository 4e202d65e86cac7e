#include "frontend/desktop/src/cefview/cef_js_bridge_render.h"

namespace cefview {

namespace {

CefRefPtr<CefFrame> currentFrame() {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  return context && context->IsValid() ? context->GetFrame() : nullptr;
}

}  // namespace

bool CefJsBridgeRender::callCppFunction(const std::string& name, const std::string& argsJson,
                                        CefRefPtr<CefV8Value> callback) {
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefFrame> frame = currentFrame();
  if (!context || !frame) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("CallCppFunction");
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, name);
  args->SetString(1, argsJson);
  int64_t id = 0;
  if (callback && callback->IsFunction()) {
    id = ++nextCallbackId_;
    callbacks_[id] = Pending{frame->GetIdentifier().ToString(), context, callback};
  }
  args->SetInt(2, static_cast<int>(id));
  frame->SendProcessMessage(PID_BROWSER, message);
  return true;
}

bool CefJsBridgeRender::registerJsFunction(const std::string& name, CefRefPtr<CefV8Value> function,
                                           bool replace) {
  CefRefPtr<CefFrame> frame = currentFrame();
  if (!frame || !function || !function->IsFunction()) return false;
  const auto key = std::make_pair(frame->GetIdentifier().ToString(), name);
  if (functions_.count(key) && !replace) return false;
  functions_[key] = function;
  return true;
}

bool CefJsBridgeRender::unregisterJsFunction(const std::string& name) {
  CefRefPtr<CefFrame> frame = currentFrame();
  return frame && functions_.erase({frame->GetIdentifier().ToString(), name}) != 0;
}

void CefJsBridgeRender::removeFrameCallbacks(CefRefPtr<CefFrame> frame) {
  if (!frame) return;
  const std::string id = frame->GetIdentifier().ToString();
  for (auto it = callbacks_.begin(); it != callbacks_.end();)
    it = it->second.frameId == id ? callbacks_.erase(it) : ++it;
}

void CefJsBridgeRender::removeFrameFunctions(CefRefPtr<CefFrame> frame) {
  if (!frame) return;
  const std::string id = frame->GetIdentifier().ToString();
  for (auto it = functions_.begin(); it != functions_.end();)
    it = it->first.first == id ? functions_.erase(it) : ++it;
}

bool CefJSHandler::Execute(const CefString& name, CefRefPtr<CefV8Value>, const CefV8ValueList& arguments,
                           CefRefPtr<CefV8Value>&, CefString& exception) {
  const std::string function = name.ToString();
  if (!CefV8Context::GetCurrentContext()) {
    exception = "Invalid context.";
    return false;
  }
  if (function == "call") {
    if (arguments.empty() || !arguments[0]->IsString()) {
      exception = "Invalid arguments.";
      return false;
    }
    const std::string target = arguments[0]->GetStringValue().ToString();
    std::string argsJson;
    CefRefPtr<CefV8Value> callback;
    if (arguments.size() > 1 && arguments[1]->IsFunction()) {
      callback = arguments[1];
    } else {
      if (arguments.size() > 1 && arguments[1]->IsString())
        argsJson = arguments[1]->GetStringValue().ToString();
      if (arguments.size() > 2 && arguments[2]->IsFunction()) callback = arguments[2];
    }
    if (!bridge_->callCppFunction(target, argsJson, callback)) {
      exception = "Failed to call function " + target + ".";
      return false;
    }
    return true;
  }
  if (function == "register") {
    if (arguments.size() != 2 || !arguments[0]->IsString() || !arguments[1]->IsFunction()) {
      exception = "Invalid arguments.";
      return false;
    }
    if (!bridge_->registerJsFunction(arguments[0]->GetStringValue().ToString(), arguments[1], false)) {
      exception = "Failed to register function.";
      return false;
    }
    return true;
  }
  if (function == "unRegister") {
    if (arguments.size() != 1 || !arguments[0]->IsString()) {
      exception = "Invalid arguments.";
      return false;
    }
    if (!bridge_->unregisterJsFunction(arguments[0]->GetStringValue().ToString())) {
      exception = "Failed to unRegister function.";
      return false;
    }
    return true;
  }
  exception = "Invalid arguments.";
  return false;
}

}  // namespace cefview
