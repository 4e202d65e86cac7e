#pragma once
// The application object of every process role. It does nothing itself: each process-level
// callback of CEF goes to every live delegate, in the owner order of the delegates. The delegates
// are held weakly; whoever started CEF owns them.

#include <memory>
#include <set>

#include "cef_view/global/cef_view_app_delegate_interface.h"

namespace cefview {

class CefViewApp : public CefApp, public CefBrowserProcessHandler, public CefRenderProcessHandler {
 public:
  CefViewApp() = default;
  explicit CefViewApp(std::shared_ptr<CefViewAppDelegateInterface> delegate);
  ~CefViewApp() override;

  // An empty pointer, or a delegate already present, adds nothing.
  void addDelegate(std::shared_ptr<CefViewAppDelegateInterface> delegate);

  // CefApp
  void OnBeforeCommandLineProcessing(const CefString& processType,
                                     CefRefPtr<CefCommandLine> commandLine) override;
  void OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) override;
  CefRefPtr<CefBrowserProcessHandler> GetBrowserProcessHandler() override { return this; }
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }

  // CefBrowserProcessHandler
  void OnContextInitialized() override;
  void OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) override;

  // CefRenderProcessHandler
  void OnWebKitInitialized() override;
  void OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) override;
  void OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) override;
  void OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                        CefRefPtr<CefV8Context> context) override;
  void OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                         CefRefPtr<CefV8Context> context) override;
  void OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stackTrace) override;
  void OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefDOMNode> node) override;
  // The answer of the last live delegate called; false when none is live.
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) override;

 private:
  template <class Call>
  void forEachDelegate(Call&& call);

  std::set<std::weak_ptr<CefViewAppDelegateInterface>,
           std::owner_less<std::weak_ptr<CefViewAppDelegateInterface>>>
      delegates_;

  IMPLEMENT_REFCOUNTING(CefViewApp);
};

}  // namespace cefview
