#pragma once
// The page's engine entry on window.cefExtension: callApi and getApis, and the two pieces every
// engine handler shares, the editor access check and the helper that adds a function to
// window.cefExtension.

#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/cef/src/cef_v8.h"

namespace tovra {

using V8HandlerBody =
    std::function<bool(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                       CefRefPtr<CefV8Value>& retval, CefString& exception)>;

// Runs `body` when the call comes from the entered context itself and that context's frame shows
// an editor document inside its browser's native scope; otherwise throws "Editor access denied".
bool runWithEditorAccess(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
                         CefRefPtr<CefV8Value>& retval, CefString& exception, const V8HandlerBody& body);

// Adds a function to `global`.cefExtension when that property is an object; else does nothing.
void addExtensionFunction(CefRefPtr<CefV8Value> global, const std::string& name,
                          CefRefPtr<CefV8Handler> handler);

// The functions one handler serves, by name: each takes the arguments, the return-value slot and
// the exception text, and returns whether it handled the call. Built once, never changed.
class V8FunctionTable {
 public:
  using Function = bool (*)(const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                            CefString& exception);

  explicit V8FunctionTable(std::vector<std::pair<std::string, Function>> functions);
  // Adds every function, in table order, to window.cefExtension of the context.
  void install(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Handler> handler) const;
  // The editor access check, then the function of that exact name (unknown names: not handled).
  bool execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) const;

 private:
  std::vector<std::pair<std::string, Function>> ordered_;
  std::unordered_map<std::string, Function> byName_;
};

class V8HandlerApi : public CefV8Handler {
 public:
  static void install(CefRefPtr<CefV8Context> context);
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(V8HandlerApi);
};

}  // namespace tovra
