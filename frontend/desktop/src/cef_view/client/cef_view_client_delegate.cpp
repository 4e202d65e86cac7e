#include "cef_view/client/cef_view_client_delegate.h"

#include "cef_view/view/win/cef_web_view.h"
#include "platform/cef/src/cef_base64.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_uri.h"
#include "platform/win/src/window_system.h"

namespace cefview {

namespace {

std::string escapeHtml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string trimTrailingSlashes(std::string origin) {
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  return origin;
}

void warnMixedPrompt(const std::string& origin, uint32_t permissions) {
  if (!cef::shouldLog(LOGSEVERITY_WARNING)) return;
  LOG(WARNING) << "[Permission] deny mixed permission request from " << origin << " flags=" << permissions;
}

}  // namespace

std::string loadErrorPageUrl(const std::string& failedUrl, const std::string& errorText, int errorCode) {
  const std::string page = "<html><body bgcolor=\"white\"><h2>Failed to load URL " + escapeHtml(failedUrl) +
                           " with error " + escapeHtml(errorText) + " (" + std::to_string(errorCode) +
                           ").</h2></body></html>";
  const CefString encoded = CefURIEncode(CefBase64Encode(page.data(), page.size()), false);
  return "data:text/html;base64," + encoded.ToString();
}

CefViewClientDelegate::CefViewClientDelegate(CefWebView* view)
    : view_(view), jsBridge_(std::make_shared<CefJsBridgeBrowser>()) {}

CefViewClientDelegate::~CefViewClientDelegate() {
  jsBridge_.reset();
  url_.clear();
}

void CefViewClientDelegate::callJsFunction(const CefString& functionName, const CefString& args,
                                           CefRefPtr<CefFrame> frame) {
  if (jsBridge_ && frame) jsBridge_->callJsFunction(functionName, args, frame, nullptr);
}

void CefViewClientDelegate::detachView() {
  view_ = nullptr;
}

bool CefViewClientDelegate::onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                     CefProcessId, CefRefPtr<CefProcessMessage> message) {
  if (!message) return false;
  const std::string name = message->GetName().ToString();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  if (name == kCallCppFunctionMessage) {
    const CefString functionName = args->GetString(0);
    const CefString params = args->GetString(1);
    const int32_t callbackId = args->GetInt(2);
    if (jsBridge_)
      jsBridge_->executeNativeFunction(functionName, params, callbackId, browser, frame, args->GetString(3));
    return true;
  }
  if (name == kExecuteCppCallbackMessage) {
    const CefString answer = args->GetString(0);
    const int32_t callbackId = args->GetInt(1);
    if (jsBridge_) jsBridge_->executeNativeCallback(callbackId, answer);
    return true;
  }
  return false;
}

void CefViewClientDelegate::onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) {
  if (view_) view_->onFocusedNodeChanged(message);
}

void CefViewClientDelegate::onBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                CefRefPtr<CefContextMenuParams>, CefRefPtr<CefMenuModel>) {}

bool CefViewClientDelegate::onContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                                 CefRefPtr<CefContextMenuParams>, int, cef_event_flags_t) {
  return false;
}

bool CefViewClientDelegate::onFileDialog(CefRefPtr<CefBrowser>, cef_file_dialog_mode_t, const CefString&,
                                         const CefString&, const std::vector<CefString>&,
                                         const std::vector<CefString>&, const std::vector<CefString>&,
                                         CefRefPtr<CefFileDialogCallback>) {
  return false;
}

void CefViewClientDelegate::onAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                            const CefString&) {
  if (!frame || !frame->IsMain()) return;
  const std::string previous = url_.ToString();
  url_ = frame->GetURL();
  if (view_ && browser) view_->onAddressChange(browser->GetIdentifier(), url_.ToString(), previous);
}

void CefViewClientDelegate::onTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  if (view_ && browser) view_->onTitleChange(browser->GetIdentifier(), title.ToString());
}

bool CefViewClientDelegate::onCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor,
                                           cef_cursor_type_t type, const CefCursorInfo&) {
  return view_ ? view_->onCursorChange(browser, reinterpret_cast<HCURSOR>(cursor), type) : false;
}

bool CefViewClientDelegate::onBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                             const CefString&, CefRefPtr<CefBeforeDownloadCallback>) {
  return false;
}

void CefViewClientDelegate::onDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                                              CefRefPtr<CefDownloadItemCallback>) {}

bool CefViewClientDelegate::onDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>,
                                        cef_drag_operations_mask_t) {
  return false;
}

void CefViewClientDelegate::onFrameDestroyed(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) {}

bool CefViewClientDelegate::onPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent& event, CefEventHandle,
                                          bool*) {
  if (event.type != KEYEVENT_RAWKEYDOWN && event.type != KEYEVENT_KEYDOWN) return false;
  return view_ ? view_->handleShortcutKey(event.windows_key_code, event.modifiers) : false;
}

bool CefViewClientDelegate::onKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, CefEventHandle) {
  return false;
}

bool CefViewClientDelegate::onBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int,
                                          const CefString& targetUrl, const CefString&,
                                          cef_window_open_disposition_t, bool, const CefPopupFeatures&,
                                          CefWindowInfo& windowInfo, CefRefPtr<CefClient>& client,
                                          CefBrowserSettings& settings, CefRefPtr<CefDictionaryValue>&,
                                          bool*) {
  return view_ ? view_->createPopupWindow(targetUrl, windowInfo, client, settings) : false;
}

void CefViewClientDelegate::onAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (view_ && browser) view_->onAfterCreated(browser->GetIdentifier());
}

void CefViewClientDelegate::onBeforeClose(CefRefPtr<CefBrowser> browser) {
  const int browserId = browser ? browser->GetIdentifier() : 0;
  LOG(INFO) << "CefViewClientDelegate::onBeforeClose browserId=" << browserId;
  if (view_) view_->onBeforeClose(browserId);
}

void CefViewClientDelegate::tearDownBrowserHostView(CefRefPtr<CefBrowser> browser) {
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host) return;
  const CefWindowHandle window = host->GetWindowHandle();
  LOG(INFO) << "CefViewClientDelegate::tearDownBrowserHostView browserId=" << browser->GetIdentifier()
            << " hostHwnd=" << static_cast<const void*>(window);
  if (window && IsWindow(window)) DestroyWindow(window);
}

void CefViewClientDelegate::onLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading,
                                                 bool canGoBack, bool canGoForward) {
  if (view_ && browser)
    view_->onLoadingStateChange(browser->GetIdentifier(), isLoading, canGoBack, canGoForward);
}

void CefViewClientDelegate::onLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame,
                                        cef_transition_type_t) {
  const std::string url = frame ? frame->GetURL().ToString() : std::string();
  if (view_) view_->onLoadStart(url);
}

void CefViewClientDelegate::onLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) {
  const std::string url = frame ? frame->GetURL().ToString() : std::string();
  if (view_) view_->onLoadEnd(url);
}

void CefViewClientDelegate::onLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        cef_errorcode_t errorCode, const CefString& errorText,
                                        const CefString& failedUrl) {
  const std::string url = failedUrl.ToString();
  const std::string text = errorText.ToString();
  if (view_ && browser) view_->onLoadError(browser->GetIdentifier(), url, text);
  if (errorCode == ERR_ABORTED || !frame || !frame->IsMain()) return;
  frame->LoadURL(loadErrorPageUrl(url, text, errorCode));
}

void CefViewClientDelegate::onPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t type,
                                    const RectList& dirtyRects, const void* buffer, int width, int height) {
  if (view_) view_->onPaint(type, dirtyRects, buffer, width, height);
}

void CefViewClientDelegate::onAcceleratedPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t type,
                                               const RectList& dirtyRects,
                                               const CefAcceleratedPaintInfo& info) {
  if (view_) view_->onAcceleratedPaint(type, dirtyRects, info);
}

bool CefViewClientDelegate::getRootScreenRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  return view_ ? view_->getRootScreenRect(rect) : false;
}

void CefViewClientDelegate::getViewRect(CefRefPtr<CefBrowser>, CefRect& rect) {
  if (view_) view_->getViewRect(rect);
}

bool CefViewClientDelegate::getScreenPoint(CefRefPtr<CefBrowser>, int viewX, int viewY, int& screenX,
                                           int& screenY) {
  return view_ ? view_->getScreenPoint(viewX, viewY, screenX, screenY) : false;
}

bool CefViewClientDelegate::getScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& screenInfo) {
  return view_ ? view_->getScreenInfo(screenInfo) : false;
}

void CefViewClientDelegate::onPopupShow(CefRefPtr<CefBrowser>, bool) {}

void CefViewClientDelegate::onPopupSize(CefRefPtr<CefBrowser>, const CefRect&) {}

bool CefViewClientDelegate::startDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                                          cef_drag_operations_mask_t allowedOps, int x, int y) {
  return view_ ? view_->startDragging(browser, dragData, allowedOps, x, y) : false;
}

void CefViewClientDelegate::updateDragCursor(CefRefPtr<CefBrowser>, cef_drag_operations_mask_t operation) {
  if (view_) view_->updateDragCursor(operation);
}

void CefViewClientDelegate::onImeCompositionRangeChanged(CefRefPtr<CefBrowser>, const CefRange& selectedRange,
                                                         const RectList& characterBounds) {
  if (view_) view_->onImeCompositionRangeChanged(selectedRange, characterBounds);
}

bool CefViewClientDelegate::onShowPermissionPrompt(CefRefPtr<CefBrowser>, uint64_t,
                                                   const CefString& requestingOrigin,
                                                   uint32_t requestedPermissions,
                                                   CefRefPtr<CefPermissionPromptCallback> callback) {
  const bool clipboard = (requestedPermissions & CEF_PERMISSION_TYPE_CLIPBOARD) != 0;
  const bool localNetwork = (requestedPermissions & CEF_PERMISSION_TYPE_LOCAL_NETWORK_ACCESS) != 0;
  if (!clipboard && !localNetwork) return false;
  const std::string origin = trimTrailingSlashes(requestingOrigin.ToString());
  bool accept = false;
  if (clipboard) {
    // The clipboard is granted on its own only: a prompt that bundles it with camera,
    // microphone, location or anything else is refused whole.
    accept = requestedPermissions == CEF_PERMISSION_TYPE_CLIPBOARD;
  } else {
    accept =
        requestedPermissions == CEF_PERMISSION_TYPE_LOCAL_NETWORK_ACCESS && origin == kLocalNetworkOrigin;
  }
  if (requestedPermissions != CEF_PERMISSION_TYPE_CLIPBOARD &&
      requestedPermissions != CEF_PERMISSION_TYPE_LOCAL_NETWORK_ACCESS)
    warnMixedPrompt(origin, requestedPermissions);
  if (callback) callback->Continue(accept ? CEF_PERMISSION_RESULT_ACCEPT : CEF_PERMISSION_RESULT_DENY);
  return true;
}

bool CefViewClientDelegate::onBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>,
                                           bool, bool) {
  return false;
}

void CefViewClientDelegate::onRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t, int,
                                                      const CefString&) {}

}  // namespace cefview
