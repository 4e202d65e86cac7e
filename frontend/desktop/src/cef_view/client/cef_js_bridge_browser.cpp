#include "cef_view/client/cef_js_bridge_browser.h"

namespace cefview {

bool CefJsBridgeBrowser::callJsFunction(const CefString& functionName, const CefString& params,
                                        CefRefPtr<CefFrame> frame, ResultCallback callback) {
  if (!frame) return false;
  if (callbacks_.count(nextCallbackId_)) return false;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kCallJsFunctionMessage);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(0, functionName);
  args->SetString(1, params);
  if (callback) {
    args->SetInt(2, nextCallbackId_);
    callbacks_.emplace(nextCallbackId_, std::move(callback));
    // Wraps around instead of overflowing; a wrapped id still meets the taken-id test above.
    nextCallbackId_ = static_cast<int32_t>(static_cast<uint32_t>(nextCallbackId_) + 1u);
  } else {
    args->SetInt(2, -1);
  }
  args->SetString(3, frame->GetIdentifier());
  frame->SendProcessMessage(PID_RENDERER, message);
  return true;
}

void CefJsBridgeBrowser::executeNativeCallback(int32_t callbackId, const CefString& answer) {
  auto it = callbacks_.find(callbackId);
  if (it == callbacks_.end()) return;
  const ResultCallback callback = it->second;
  if (callback) callback(answer.ToString());
  callbacks_.erase(callbackId);
}

bool CefJsBridgeBrowser::registerNativeFunction(const CefString& functionName, NativeFunction function,
                                                CefRefPtr<CefBrowser> browser, bool replace) {
  const std::pair<CefString, int32_t> key(functionName, browser ? browser->GetIdentifier() : -1);
  const bool inserted = functions_.emplace(key, std::move(function)).second;
  return replace || inserted;
}

bool CefJsBridgeBrowser::executeNativeFunction(const CefString& functionName, const CefString& params,
                                               int32_t callbackId, CefRefPtr<CefBrowser> browser,
                                               CefRefPtr<CefFrame> frame, const CefString& callId) {
  if (callId.empty() || !browser || !frame || !frame->IsValid()) return false;
  CefRefPtr<CefBrowser> frameBrowser = frame->GetBrowser();
  if (!frameBrowser || frameBrowser->GetIdentifier() != browser->GetIdentifier()) return false;

  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kExecuteJsCallbackMessage);
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  args->SetString(2, callId);
  auto it = functions_.find({functionName, browser->GetIdentifier()});
  if (it == functions_.end()) it = functions_.find({functionName, -1});
  args->SetInt(0, callbackId);
  if (it == functions_.end()) {
    args->SetString(1, kFunctionDoesNotExist);
    frame->SendProcessMessage(PID_RENDERER, message);
    return false;
  }
  const NativeFunction function = it->second;
  args->SetString(1, function ? function(params.ToString()) : std::string());
  frame->SendProcessMessage(PID_RENDERER, message);
  return true;
}

}  // namespace cefview
