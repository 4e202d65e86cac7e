#pragma once
// The browser-process side of one hosted page: filters the renderer's process messages and
// dispatches them (bridge calls, storage listeners, canvas announcements, the tab controller's
// window commands), sends the page its surface size and load notifications, and applies the
// program's dialog, navigation and popup rules. Runs on CEF's UI thread.

#include <memory>
#include <string>

#include "app/native_access_policy.h"
#include "cef_view/client/cef_view_client_delegate.h"
#include "web_storage_bridge.h"

namespace tovra {

class TovraWebView;
class ViewController;

class TovraClientDelegate : public cefview::CefViewClientDelegate {
 public:
  TovraClientDelegate(TovraWebView* view, const std::string& pageUrl, ViewController* owner);
  ~TovraClientDelegate() override;

  bool onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) override;
  bool onFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& defaultFilePath, const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>& acceptExtensions,
                    const std::vector<CefString>& acceptDescriptions,
                    CefRefPtr<CefFileDialogCallback> callback) override;
  void onTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool onBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                        const CefString& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void onFrameDestroyed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  bool onBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popupId,
                     const CefString& targetUrl, const CefString& targetFrameName,
                     cef_window_open_disposition_t targetDisposition, bool userGesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extraInfo, bool* noJavascriptAccess) override;
  void onAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void onBeforeClose(CefRefPtr<CefBrowser> browser) override;
  void onLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void onLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   cef_transition_type_t transitionType) override;
  void onLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void onLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;
  void getViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool onBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool userGesture, bool isRedirect) override;
  void onRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status,
                                 int errorCode, const CefString& errorString) override;

  // A frame of this delegate's own browser that the page's policy trusts.
  bool isTrustedFrame(CefRefPtr<CefFrame> frame) const;

  int32_t browserId() const { return browserId_; }
  int64_t lifetime() const { return lifetimeToken_->load(); }
  const NativeAccessPolicy& policy() const { return policy_; }

 private:
  // The view while it is attached.
  TovraWebView* view() const;
  // Every registration of the current page stops answering.
  void endPageLife();
  void handleCanvasFrame(CefRefPtr<CefListValue> args);
  void handleCanvasSize(CefRefPtr<CefListValue> args);

  NativeAccessPolicy policy_;
  int32_t browserId_ = -1;
  std::shared_ptr<LifetimeCounter> lifetimeToken_;
  ViewController* owner_;
  TovraWebView* webView_;
};

}  // namespace tovra
