#pragma once
// The receiver of the callbacks that a client forwards. Parameters and results follow the CEF
// callback that feeds each operation: true means handled, and for onDragEnter, onBeforePopup
// and onBeforeBrowse it cancels.

#include "platform/cef/src/cef_app.h"

namespace cefview {

class CefViewClientDelegateInterface {
 public:
  using RectList = CefRenderHandler::RectList;

  virtual ~CefViewClientDelegateInterface() = default;

  // Called by the view before it closes its browser; afterwards the delegate must not reach it.
  virtual void detachView() = 0;
  // Every process message but "FocusedNodeChanged".
  virtual bool onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) = 0;
  // "FocusedNodeChanged" from a browser that is not a popup.
  virtual void onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) = 0;
  virtual void onBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefContextMenuParams> params, CefRefPtr<CefMenuModel> model) = 0;
  virtual bool onContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    CefRefPtr<CefContextMenuParams> params, int commandId,
                                    cef_event_flags_t eventFlags) = 0;
  virtual bool onFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode,
                            const CefString& title, const CefString& defaultFilePath,
                            const std::vector<CefString>& acceptFilters,
                            const std::vector<CefString>& acceptExtensions,
                            const std::vector<CefString>& acceptDescriptions,
                            CefRefPtr<CefFileDialogCallback> callback) = 0;
  // Main browser and main frame only, on the UI thread.
  virtual void onAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& url) = 0;
  // Main browser only, on the UI thread.
  virtual void onTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) = 0;
  virtual bool onCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor, cef_cursor_type_t type,
                              const CefCursorInfo& customCursorInfo) = 0;
  virtual bool onBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                                const CefString& suggestedName,
                                CefRefPtr<CefBeforeDownloadCallback> callback) = 0;
  virtual void onDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                                 CefRefPtr<CefDownloadItemCallback> callback) = 0;
  virtual bool onDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                           cef_drag_operations_mask_t mask) = 0;
  virtual void onFrameDestroyed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
  virtual bool onPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event, CefEventHandle osEvent,
                             bool* isKeyboardShortcut) = 0;
  virtual bool onKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                          CefEventHandle osEvent) = 0;
  // `browser` is the client's main browser, not the opener.
  virtual bool onBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popupId,
                             const CefString& targetUrl, const CefString& targetFrameName,
                             cef_window_open_disposition_t targetDisposition, bool userGesture,
                             const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             CefRefPtr<CefDictionaryValue>& extraInfo, bool* noJavascriptAccess) = 0;
  // The first browser of the client, unless all its browsers are being closed.
  virtual void onAfterCreated(CefRefPtr<CefBrowser> browser) = 0;
  virtual void onBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
  // Destroys the windowed main browser's own window, which completes its close.
  virtual void tearDownBrowserHostView(CefRefPtr<CefBrowser> browser) = 0;
  virtual void onLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                    bool canGoForward) = 0;
  virtual void onLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           cef_transition_type_t transitionType) = 0;
  virtual void onLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) = 0;
  // Every load error but ERR_ABORTED, of any browser and frame.
  virtual void onLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           cef_errorcode_t errorCode, const CefString& errorText,
                           const CefString& failedUrl) = 0;
  virtual void onPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                       const RectList& dirtyRects, const void* buffer, int width, int height) = 0;
  virtual void onAcceleratedPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                                  const RectList& dirtyRects, const CefAcceleratedPaintInfo& info) = 0;
  virtual bool getRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
  // `rect` arrives preset to 0, 0, 1, 1.
  virtual void getViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
  virtual bool getScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                              int& screenY) = 0;
  virtual bool getScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screenInfo) = 0;
  virtual void onPopupShow(CefRefPtr<CefBrowser> browser, bool show) = 0;
  virtual void onPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) = 0;
  virtual bool startDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                             cef_drag_operations_mask_t allowedOps, int x, int y) = 0;
  virtual void updateDragCursor(CefRefPtr<CefBrowser> browser, cef_drag_operations_mask_t operation) = 0;
  virtual void onImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selectedRange,
                                            const RectList& characterBounds) = 0;
  virtual bool onShowPermissionPrompt(CefRefPtr<CefBrowser> browser, uint64_t promptId,
                                      const CefString& requestingOrigin, uint32_t requestedPermissions,
                                      CefRefPtr<CefPermissionPromptCallback> callback) = 0;
  virtual bool onBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                              CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) = 0;
  // On the UI thread.
  virtual void onRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status,
                                         int errorCode, const CefString& errorString) = 0;
};

}  // namespace cefview
