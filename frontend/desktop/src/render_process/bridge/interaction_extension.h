#pragma once
// The page's raw input functions on window.cefExtension and the DOM-listener scripts that feed
// some of them: each call becomes a record for the engine's platform event handler.

#include <memory>
#include <string>
#include <vector>

#include "platform/cef/src/cef_browser.h"

namespace tovra {

// One input function of window.cefExtension.
class InteractionExtension {
 public:
  virtual ~InteractionExtension() = default;
  // Adds the function to window.cefExtension of the context, implemented by `handler`.
  virtual void bind(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Handler> handler);
  // Runs the extension's DOM-listener script in the frame (none by default).
  virtual void inject(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);
  // False at once for another function's name; else true when the call was taken.
  virtual bool handle(const std::string& name, const CefV8ValueList& arguments, CefRefPtr<CefV8Value>& retval,
                      CefString& exception) = 0;
  virtual const char* functionName() const = 0;

 protected:
  // The extension's DOM-listener script, empty for none.
  virtual const char* script() const { return ""; }
};

// The seven extensions in binding, injection and dispatch order.
const std::vector<std::shared_ptr<InteractionExtension>>& interactionExtensions();

void bindInteractionExtensions(CefRefPtr<CefV8Context> context);
void injectInteractionScripts(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

class V8HandlerInteraction : public CefV8Handler {
 public:
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(V8HandlerInteraction);
};

}  // namespace tovra
