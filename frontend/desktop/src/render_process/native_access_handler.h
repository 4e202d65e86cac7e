#pragma once
// The native functions behind the page's velquinApp object: tab requests, persistent storage and
// the generic JavaScript bridge, refused for pages outside their browser's native scope.

#include <memory>
#include <string>

#include "cef_view/client/cef_js_bridge_render.h"

namespace tovra {

class NativeAccessHandler : public cefview::CefJSHandler {
 public:
  using cefview::CefJSHandler::CefJSHandler;
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  // True when the call was taken.
  bool storage(const std::string& kind, const CefV8ValueList& arguments, CefString& exception);
};

// The __tovraPerf extension script (performance marks).
std::string tovraPerfScript();
// The velquinApp extension script for a product version.
std::string velquinAppScript(const std::string& version);

}  // namespace tovra
