#pragma once
// What the application object forwards to each of its delegates. Every operation does nothing
// by default; a delegate overrides the ones its process role needs.

#include "platform/cef/src/cef_app.h"

namespace cefview {

class CefViewAppDelegateInterface {
 public:
  virtual ~CefViewAppDelegateInterface() = default;

  // `processType` is empty in the browser process.
  virtual void onBeforeCommandLineProcessing(const CefString& processType,
                                             CefRefPtr<CefCommandLine> commandLine) {}
  virtual void onRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) {}
  virtual void onContextInitialized() {}
  virtual void onBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {}
  virtual void onWebKitInitialized() {}
  virtual void onBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) {}
  virtual void onBrowserDestroyed(CefRefPtr<CefBrowser> browser) {}
  virtual void onContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefV8Context> context) {}
  virtual void onContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefV8Context> context) {}
  virtual void onUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                   CefRefPtr<CefV8StackTrace> stackTrace) {}
  virtual void onFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefDOMNode> node) {}
  virtual bool onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) {
    return false;
  }
};

}  // namespace cefview
