#pragma once
// The default receiver of a client's callbacks. It hands them to the web view that owns the
// browser (when it has one and the view has not detached), routes the two bridge messages to the
// browser side of the JavaScript bridge, and keeps three policies of its own: the page shown when
// a main-frame load fails, the answer to permission prompts, and the teardown of a windowed
// browser's own window. Runs on CEF's UI thread.

#include <memory>
#include <string>

#include "cef_view/client/cef_js_bridge_browser.h"
#include "cef_view/client/cef_view_client_delegate_interface.h"

namespace cefview {

class CefWebView;

// The local origin whose local-network prompts are granted.
inline constexpr char kLocalNetworkOrigin[] = "velquin://localhost";

// The data: URL of the page shown for a failed load.
std::string loadErrorPageUrl(const std::string& failedUrl, const std::string& errorText, int errorCode);

class CefViewClientDelegate : public CefViewClientDelegateInterface {
 public:
  // `view` may be null (a popup's delegate); the delegate never owns it.
  explicit CefViewClientDelegate(CefWebView* view);
  ~CefViewClientDelegate() override;

  // Calls the page function `functionName` in `frame`, without waiting for its answer.
  void callJsFunction(const CefString& functionName, const CefString& args, CefRefPtr<CefFrame> frame);

  const CefString& url() const { return url_; }
  const std::shared_ptr<CefJsBridgeBrowser>& jsBridge() const { return jsBridge_; }

  void detachView() override;
  bool onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) override;
  void onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) override;
  void onBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) override;
  bool onContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefContextMenuParams> params, int commandId,
                            cef_event_flags_t eventFlags) override;
  bool onFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode, const CefString& title,
                    const CefString& defaultFilePath, const std::vector<CefString>& acceptFilters,
                    const std::vector<CefString>& acceptExtensions,
                    const std::vector<CefString>& acceptDescriptions,
                    CefRefPtr<CefFileDialogCallback> callback) override;
  void onAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                       const CefString& url) override;
  void onTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) override;
  bool onCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor, cef_cursor_type_t type,
                      const CefCursorInfo& customCursorInfo) override;
  bool onBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                        const CefString& suggestedName,
                        CefRefPtr<CefBeforeDownloadCallback> callback) override;
  void onDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                         CefRefPtr<CefDownloadItemCallback> callback) override;
  bool onDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                   cef_drag_operations_mask_t mask) override;
  void onFrameDestroyed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) override;
  bool onPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle osEvent,
                     bool* isKeyboardShortcut) override;
  bool onKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle osEvent) override;
  bool onBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popupId,
                     const CefString& targetUrl, const CefString& targetFrameName,
                     cef_window_open_disposition_t targetDisposition, bool userGesture,
                     const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                     CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                     CefRefPtr<CefDictionaryValue>& extraInfo, bool* noJavascriptAccess) override;
  void onAfterCreated(CefRefPtr<CefBrowser> browser) override;
  void onBeforeClose(CefRefPtr<CefBrowser> browser) override;
  void tearDownBrowserHostView(CefRefPtr<CefBrowser> browser) override;
  void onLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                            bool canGoForward) override;
  void onLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                   cef_transition_type_t transitionType) override;
  void onLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) override;
  void onLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, cef_errorcode_t errorCode,
                   const CefString& errorText, const CefString& failedUrl) override;
  void onPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type, const RectList& dirtyRects,
               const void* buffer, int width, int height) override;
  void onAcceleratedPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                          const RectList& dirtyRects, const CefAcceleratedPaintInfo& info) override;
  bool getRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  void getViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) override;
  bool getScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                      int& screenY) override;
  bool getScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screenInfo) override;
  void onPopupShow(CefRefPtr<CefBrowser> browser, bool show) override;
  void onPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) override;
  bool startDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                     cef_drag_operations_mask_t allowedOps, int x, int y) override;
  void updateDragCursor(CefRefPtr<CefBrowser> browser, cef_drag_operations_mask_t operation) override;
  void onImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selectedRange,
                                    const RectList& characterBounds) override;
  // Grants the clipboard when it is asked for alone, and local-network access to the local origin
  // when that is asked for alone; other prompts holding either are denied.
  bool onShowPermissionPrompt(CefRefPtr<CefBrowser> browser, uint64_t promptId,
                              const CefString& requestingOrigin, uint32_t requestedPermissions,
                              CefRefPtr<CefPermissionPromptCallback> callback) override;
  bool onBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefRefPtr<CefRequest> request,
                      bool userGesture, bool isRedirect) override;
  void onRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status,
                                 int errorCode, const CefString& errorString) override;

 protected:
  CefWebView* view_ = nullptr;
  CefString url_;
  std::shared_ptr<CefJsBridgeBrowser> jsBridge_;
};

}  // namespace cefview
