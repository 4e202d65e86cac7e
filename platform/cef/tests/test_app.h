#pragma once
// A renderer application for the tests: records every render-process callback and lets a test
// register extensions from OnWebKitInitialized.

#include <functional>
#include <string>
#include <vector>

#include "platform/cef/src/cef_app.h"
#include "platform/cef/src/in_process_host.h"

namespace cef::test {

// A handler whose body is a lambda.
class LambdaHandler : public CefV8Handler {
 public:
  using Body = std::function<bool(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList&,
                                  CefRefPtr<CefV8Value>&, CefString&)>;
  explicit LambdaHandler(Body body) : body_(std::move(body)) {}
  bool Execute(const CefString& name, CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval, CefString& exception) override {
    return body_(name, object, arguments, retval, exception);
  }

 private:
  Body body_;
  IMPLEMENT_REFCOUNTING(LambdaHandler);
};

struct Received {
  CefString frameId;
  CefRefPtr<CefProcessMessage> message;
};

class TestApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  void OnWebKitInitialized() override {
    events.push_back("webkit");
    if (onWebKit) onWebKit();
  }
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extra) override {
    events.push_back("browser+" + std::to_string(browser->GetIdentifier()));
    lastExtra = extra;
  }
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override {
    events.push_back("browser-" + std::to_string(browser->GetIdentifier()));
  }
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override {
    events.push_back("context+" + frame->GetIdentifier().ToString());
    contexts.push_back(context);
    if (onContext) onContext(frame, context);
  }
  void OnContextReleased(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override {
    events.push_back("context-" + frame->GetIdentifier().ToString());
    releasedWhileValid.push_back(context->IsValid());
  }
  void OnUncaughtException(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>,
                           CefRefPtr<CefV8Exception> exception, CefRefPtr<CefV8StackTrace> stack) override {
    exceptions.push_back(exception);
    stacks.push_back(stack);
  }
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefDOMNode> node) override {
    focused.push_back(node);
  }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    if (source == PID_BROWSER) received.push_back({frame->GetIdentifier(), message});
    if (onMessage) onMessage(frame, message);
    return true;
  }

  std::function<void()> onWebKit;
  std::function<void(CefRefPtr<CefFrame>, CefRefPtr<CefV8Context>)> onContext;
  std::function<void(CefRefPtr<CefFrame>, CefRefPtr<CefProcessMessage>)> onMessage;
  std::vector<std::string> events;
  std::vector<CefRefPtr<CefV8Context>> contexts;
  std::vector<bool> releasedWhileValid;
  std::vector<CefRefPtr<CefV8Exception>> exceptions;
  std::vector<CefRefPtr<CefV8StackTrace>> stacks;
  std::vector<CefRefPtr<CefDOMNode>> focused;
  std::vector<Received> received;
  CefRefPtr<CefDictionaryValue> lastExtra;

 private:
  IMPLEMENT_REFCOUNTING(TestApp);
};

// Runs `code` in the frame and returns its result as text (JSON for objects); "<threw>" on an
// uncaught exception.
inline std::string eval(InProcessHost& host, CefRefPtr<CefFrame> frame, const std::string& code) {
  CefRefPtr<CefV8Value> result;
  if (!host.runScript(
          frame,
          "(() => { const r = (" + code + "); return typeof r === 'string' ? r : JSON.stringify(r); })()",
          "test://eval", 1, &result))
    return "<threw>";
  return result && result->IsString() ? result->GetStringValue().ToString() : "undefined";
}

}  // namespace cef::test
