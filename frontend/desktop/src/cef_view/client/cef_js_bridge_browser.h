#pragma once
// The browser process's half of the JavaScript bridge. Pages call the native functions
// registered here by name ("CallCppFunction", answered with "ExecuteJsCallback" on the calling
// frame); native code calls page functions ("CallJsFunction") and gets their answers in
// "ExecuteCppCallback". Used on CEF's UI thread only.
//
// The four messages, by argument index:
//   "CallCppFunction"    renderer -> browser: [0] name, [1] parameters, [2] callback id (-1: none),
//                        [3] call id
//   "ExecuteJsCallback"  browser -> renderer: [0] callback id, [1] answer, [2] call id
//   "CallJsFunction"     browser -> renderer: [0] name, [1] parameters, [2] callback id (-1: none),
//                        [3] identifier of the target frame
//   "ExecuteCppCallback" renderer -> browser: [0] answer (JSON text), [1] callback id

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "platform/cef/src/cef_browser.h"

namespace cefview {

inline constexpr char kCallCppFunctionMessage[] = "CallCppFunction";
inline constexpr char kExecuteJsCallbackMessage[] = "ExecuteJsCallback";
inline constexpr char kCallJsFunctionMessage[] = "CallJsFunction";
inline constexpr char kExecuteCppCallbackMessage[] = "ExecuteCppCallback";
// The answer to a call of a name that nothing is registered under.
inline constexpr char kFunctionDoesNotExist[] = "{\"message\":\"Function does not exist.\"}";

class CefJsBridgeBrowser {
 public:
  // Receives the answer text (UTF-8) of a page function.
  using ResultCallback = std::function<void(const std::string& answer)>;
  // Takes the parameter text of a page's call and returns the answer text (both UTF-8).
  using NativeFunction = std::function<std::string(const std::string& params)>;

  CefJsBridgeBrowser() = default;
  CefJsBridgeBrowser(const CefJsBridgeBrowser&) = delete;
  CefJsBridgeBrowser& operator=(const CefJsBridgeBrowser&) = delete;

  // Calls the page function registered under `functionName` in `frame`; `callback` (may be
  // empty) receives its answer. False without a frame or when the next callback id is taken.
  bool callJsFunction(const CefString& functionName, const CefString& params, CefRefPtr<CefFrame> frame,
                      ResultCallback callback);
  // Serves an "ExecuteCppCallback": runs and forgets the callback waiting under `callbackId`.
  void executeNativeCallback(int32_t callbackId, const CefString& answer);
  // Registers `function` for `browser`, or for every browser when `browser` is null. With
  // `replace` an existing registration stays and the result is true; without, it gives false.
  bool registerNativeFunction(const CefString& functionName, NativeFunction function,
                              CefRefPtr<CefBrowser> browser, bool replace);
  // Serves a "CallCppFunction" that came from `frame` of `browser` and answers it on that frame.
  // False when the call is not answered or names no registered function.
  bool executeNativeFunction(const CefString& functionName, const CefString& params, int32_t callbackId,
                             CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                             const CefString& callId);

  int32_t nextCallbackId() const { return nextCallbackId_; }
  size_t pendingCallbacks() const { return callbacks_.size(); }

 private:
  int32_t nextCallbackId_ = 0;
  std::map<int32_t, ResultCallback> callbacks_;
  // Keyed by name and browser id; -1 stands for every browser.
  std::map<std::pair<CefString, int32_t>, NativeFunction> functions_;
};

}  // namespace cefview
