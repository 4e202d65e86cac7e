#include "cef_view/global/cef_view_app.h"

#include <utility>

namespace cefview {

CefViewApp::CefViewApp(std::shared_ptr<CefViewAppDelegateInterface> delegate) {
  addDelegate(std::move(delegate));
}

CefViewApp::~CefViewApp() {
  delegates_.clear();
}

void CefViewApp::addDelegate(std::shared_ptr<CefViewAppDelegateInterface> delegate) {
  if (!delegate) return;
  delegates_.insert(delegate);
}

template <class Call>
void CefViewApp::forEachDelegate(Call&& call) {
  for (const auto& weak : delegates_) {
    // Expired entries stay in the set and are skipped; the strong reference ends with each step.
    if (std::shared_ptr<CefViewAppDelegateInterface> delegate = weak.lock()) call(*delegate);
  }
}

void CefViewApp::OnBeforeCommandLineProcessing(const CefString& processType,
                                               CefRefPtr<CefCommandLine> commandLine) {
  forEachDelegate(
      [&](CefViewAppDelegateInterface& d) { d.onBeforeCommandLineProcessing(processType, commandLine); });
}

void CefViewApp::OnRegisterCustomSchemes(CefRawPtr<CefSchemeRegistrar> registrar) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) { d.onRegisterCustomSchemes(registrar); });
}

void CefViewApp::OnContextInitialized() {
  forEachDelegate([](CefViewAppDelegateInterface& d) { d.onContextInitialized(); });
}

void CefViewApp::OnBeforeChildProcessLaunch(CefRefPtr<CefCommandLine> commandLine) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) { d.onBeforeChildProcessLaunch(commandLine); });
}

void CefViewApp::OnWebKitInitialized() {
  forEachDelegate([](CefViewAppDelegateInterface& d) { d.onWebKitInitialized(); });
}

void CefViewApp::OnBrowserCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDictionaryValue> extraInfo) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) { d.onBrowserCreated(browser, extraInfo); });
}

void CefViewApp::OnBrowserDestroyed(CefRefPtr<CefBrowser> browser) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) { d.onBrowserDestroyed(browser); });
}

void CefViewApp::OnContextCreated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                  CefRefPtr<CefV8Context> context) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) { d.onContextCreated(browser, frame, context); });
}

void CefViewApp::OnContextReleased(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefV8Context> context) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) { d.onContextReleased(browser, frame, context); });
}

void CefViewApp::OnUncaughtException(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                     CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Exception> exception,
                                     CefRefPtr<CefV8StackTrace> stackTrace) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) {
    d.onUncaughtException(browser, frame, context, exception, stackTrace);
  });
}

void CefViewApp::OnFocusedNodeChanged(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      CefRefPtr<CefDOMNode> node) {
  forEachDelegate([&](CefViewAppDelegateInterface& d) { d.onFocusedNodeChanged(browser, frame, node); });
}

bool CefViewApp::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                          CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) {
  bool handled = false;
  forEachDelegate([&](CefViewAppDelegateInterface& d) {
    handled = d.onProcessMessageReceived(browser, frame, sourceProcess, message);
  });
  return handled;
}

}  // namespace cefview
