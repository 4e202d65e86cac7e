#pragma once
// The receiver of the callbacks that a client forwards. Results follow the CEF callback that
// feeds each operation: true means handled, and for onBeforePopup it cancels the popup.

#include "platform/cef/src/cef_app.h"

namespace cefview {

class CefViewClientDelegateInterface {
 public:
  virtual ~CefViewClientDelegateInterface() = default;

  // Called by the view before it closes its browser; afterwards the delegate must not reach it.
  virtual void detachView() = 0;
  virtual bool onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefProcessId sourceProcess, CefRefPtr<CefProcessMessage> message) = 0;
  virtual void onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) = 0;
  virtual void onAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                               const CefString& url) = 0;
  virtual void onTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) = 0;
  virtual void onFrameDestroyed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) = 0;
  // `browser` is the client's main browser, not the opener.
  virtual bool onBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popupId,
                             const CefString& targetUrl, const CefString& targetFrameName,
                             cef_window_open_disposition_t targetDisposition, bool userGesture,
                             const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                             CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                             CefRefPtr<CefDictionaryValue>& extraInfo, bool* noJavascriptAccess) = 0;
  virtual void onAfterCreated(CefRefPtr<CefBrowser> browser) = 0;
  virtual void onBeforeClose(CefRefPtr<CefBrowser> browser) = 0;
  // Destroys the windowed main browser's own window, which completes its close.
  virtual void tearDownBrowserHostView(CefRefPtr<CefBrowser> browser) = 0;
  virtual void onLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                    bool canGoForward) = 0;
  virtual void onLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           cef_transition_type_t transitionType) = 0;
  virtual void onLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) = 0;
  virtual void onLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                           cef_errorcode_t errorCode, const CefString& errorText,
                           const CefString& failedUrl) = 0;
  virtual void onPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                       const CefRenderHandler::RectList& dirtyRects, const void* buffer, int width,
                       int height) = 0;
  virtual bool getRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
  // `rect` arrives preset to 0, 0, 1, 1.
  virtual void getViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) = 0;
  virtual bool getScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                              int& screenY) = 0;
  virtual void onPopupShow(CefRefPtr<CefBrowser> browser, bool show) = 0;
  virtual void onPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) = 0;
  virtual void onRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status,
                                         int errorCode, const CefString& errorString) = 0;
};

}  // namespace cefview
