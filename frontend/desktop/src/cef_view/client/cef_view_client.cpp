#include "cef_view/client/cef_view_client.h"

#include <utility>

#include "cef_view/global/cef_context.h"
#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_task.h"

namespace cefview {
namespace {

int32_t liveBrowsers = 0;  // UI thread only

bool isMainFrame(const CefRefPtr<CefFrame>& frame) {
  return frame && frame->IsMain();
}

}  // namespace

CefViewClient::CefViewClient(std::shared_ptr<CefViewClientDelegateInterface> delegate)
    : delegate_(std::move(delegate)) {}

CefViewClient::~CefViewClient() = default;

int32_t CefViewClient::liveBrowserCount() {
  return liveBrowsers;
}

bool CefViewClient::isMainBrowser(const CefRefPtr<CefBrowser>& browser) const {
  return browser && browser->GetIdentifier() == browserId_;
}

bool CefViewClient::OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                             CefProcessId sourceProcess,
                                             CefRefPtr<CefProcessMessage> message) {
  std::string name = message ? message->GetName().ToString() : std::string();
  if (name == "FocusedNodeChanged") {
    if (browser && browser->IsPopup()) return true;
    if (delegate_) delegate_->onFocusedNodeChanged(message);
    return true;
  }
  return delegate_ ? delegate_->onProcessMessageReceived(browser, frame, sourceProcess, message) : false;
}

void CefViewClient::OnAddressChange(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    const CefString& url) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CefViewClient> self(this);
    CefPostTask(TID_UI, [self, browser, frame, url] { self->OnAddressChange(browser, frame, url); });
    return;
  }
  if (delegate_ && isMainBrowser(browser) && isMainFrame(frame))
    delegate_->onAddressChange(browser, frame, url);
}

void CefViewClient::OnTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CefViewClient> self(this);
    CefPostTask(TID_UI, [self, browser, title] { self->OnTitleChange(browser, title); });
    return;
  }
  if (delegate_ && isMainBrowser(browser)) delegate_->onTitleChange(browser, title);
}

void CefViewClient::OnFrameDestroyed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (delegate_) delegate_->onFrameDestroyed(browser, frame);
}

bool CefViewClient::OnBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popupId,
                                  const CefString& targetUrl, const CefString& targetFrameName,
                                  cef_window_open_disposition_t targetDisposition, bool userGesture,
                                  const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                  CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                  CefRefPtr<CefDictionaryValue>& extraInfo, bool* noJavascriptAccess) {
  if (!browser_ || targetUrl.empty() || !delegate_) return false;
  return delegate_->onBeforePopup(browser_, frame, popupId, targetUrl, targetFrameName, targetDisposition,
                                  userGesture, popupFeatures, windowInfo, client, settings, extraInfo,
                                  noJavascriptAccess);
}

void CefViewClient::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  int id = browser->GetIdentifier();
  LOG(INFO) << "CefViewClient::OnAfterCreated browserId=" << id;
  if (browser_) {
    if (browser->IsPopup()) {
      if (closeInFlight_) {
        if (CefRefPtr<CefBrowserHost> host = browser->GetHost()) host->CloseBrowser(true);
      } else {
        popupBrowsers_.push_back(browser);
      }
    }
  } else {
    browser_ = browser;
    browserId_ = id;
    if (closeInFlight_) {
      LOG(INFO) << "CefViewClient::OnAfterCreated close-in-flight, closing browserId=" << id;
      if (CefRefPtr<CefBrowserHost> host = browser->GetHost()) host->CloseBrowser(true);
    } else if (delegate_) {
      delegate_->onAfterCreated(browser);
    }
  }
  ++liveBrowsers;
}

bool CefViewClient::DoClose(CefRefPtr<CefBrowser> browser) {
  int id = browser->GetIdentifier();
  LOG(INFO) << "CefViewClient::DoClose browserId=" << id;
  bool isMain = browser_ && browser_->IsSame(browser);
  if (isMain) closing_ = true;
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  if (host && !host->IsWindowRenderingDisabled() && isMain) {
    LOG(INFO) << "CefViewClient::DoClose windowed decouple -> return true, tearing down own view browserId="
              << id;
    if (delegate_) delegate_->tearDownBrowserHostView(browser);
    return true;
  }
  return false;
}

void CefViewClient::OnBeforeClose(CefRefPtr<CefBrowser> browser) {
  int id = browser->GetIdentifier();
  LOG(INFO) << "CefViewClient::OnBeforeClose browserId=" << id;
  if (id == browserId_) {
    browser_ = nullptr;
    if (delegate_) delegate_->onBeforeClose(browser);
  } else if (browser->IsPopup()) {
    for (auto it = popupBrowsers_.begin(); it != popupBrowsers_.end(); ++it) {
      if (*it && (*it)->IsSame(browser)) {
        popupBrowsers_.erase(it);
        break;
      }
    }
  }
  if (--liveBrowsers == 0) CefContext::instance().quitMessageLoop();
}

void CefViewClient::closeAllBrowsers(bool forceClose) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CefViewClient> self(this);
    CefPostTask(TID_UI, [self, forceClose] { self->closeAllBrowsers(forceClose); });
    return;
  }
  closeInFlight_ = true;
  // Copied: a host may report the close at once, which edits the list.
  std::vector<CefRefPtr<CefBrowser>> popups = popupBrowsers_;
  for (const CefRefPtr<CefBrowser>& popup : popups) {
    if (!popup) continue;
    if (CefRefPtr<CefBrowserHost> host = popup->GetHost()) host->CloseBrowser(true);
  }
  if (CefRefPtr<CefBrowser> main = browser_) {
    if (CefRefPtr<CefBrowserHost> host = main->GetHost()) host->CloseBrowser(forceClose);
  }
}

void CefViewClient::OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                         bool canGoForward) {
  if (delegate_ && isMainBrowser(browser))
    delegate_->onLoadingStateChange(browser, isLoading, canGoBack, canGoForward);
}

void CefViewClient::OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                cef_transition_type_t transitionType) {
  if (delegate_ && isMainBrowser(browser) && isMainFrame(frame))
    delegate_->onLoadStart(browser, frame, transitionType);
}

void CefViewClient::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int httpStatusCode) {
  if (delegate_ && isMainBrowser(browser) && isMainFrame(frame))
    delegate_->onLoadEnd(browser, frame, httpStatusCode);
}

void CefViewClient::OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                cef_errorcode_t errorCode, const CefString& errorText,
                                const CefString& failedUrl) {
  if (errorCode == ERR_ABORTED) return;
  if (delegate_) delegate_->onLoadError(browser, frame, errorCode, errorText, failedUrl);
}

bool CefViewClient::GetRootScreenRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  return delegate_ ? delegate_->getRootScreenRect(browser, rect) : false;
}

void CefViewClient::GetViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  rect = CefRect(0, 0, 1, 1);
  if (delegate_) delegate_->getViewRect(browser, rect);
}

bool CefViewClient::GetScreenPoint(CefRefPtr<CefBrowser> browser, int viewX, int viewY, int& screenX,
                                   int& screenY) {
  return delegate_ ? delegate_->getScreenPoint(browser, viewX, viewY, screenX, screenY) : false;
}

void CefViewClient::OnPopupShow(CefRefPtr<CefBrowser> browser, bool show) {
  if (delegate_) delegate_->onPopupShow(browser, show);
}

void CefViewClient::OnPopupSize(CefRefPtr<CefBrowser> browser, const CefRect& rect) {
  if (delegate_) delegate_->onPopupSize(browser, rect);
}

void CefViewClient::OnPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                            const RectList& dirtyRects, const void* buffer, int width, int height) {
  if (delegate_) delegate_->onPaint(browser, type, dirtyRects, buffer, width, height);
}

void CefViewClient::OnRenderProcessTerminated(CefRefPtr<CefBrowser> browser, cef_termination_status_t status,
                                              int errorCode, const CefString& errorString) {
  if (!CefCurrentlyOn(TID_UI)) {
    CefRefPtr<CefViewClient> self(this);
    CefPostTask(TID_UI, [self, browser, status, errorCode, errorString] {
      self->OnRenderProcessTerminated(browser, status, errorCode, errorString);
    });
    return;
  }
  if (delegate_) delegate_->onRenderProcessTerminated(browser, status, errorCode, errorString);
}

void CefViewClient::OnBeforeContextMenu(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                        CefRefPtr<CefContextMenuParams> params,
                                        CefRefPtr<CefMenuModel> model) {
  if (delegate_) delegate_->onBeforeContextMenu(browser, frame, params, model);
}

bool CefViewClient::OnContextMenuCommand(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefContextMenuParams> params, int commandId,
                                         cef_event_flags_t eventFlags) {
  return delegate_ ? delegate_->onContextMenuCommand(browser, frame, params, commandId, eventFlags) : false;
}

bool CefViewClient::OnFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode,
                                 const CefString& title, const CefString& defaultFilePath,
                                 const std::vector<CefString>& acceptFilters,
                                 const std::vector<CefString>& acceptExtensions,
                                 const std::vector<CefString>& acceptDescriptions,
                                 CefRefPtr<CefFileDialogCallback> callback) {
  return delegate_ ? delegate_->onFileDialog(browser, mode, title, defaultFilePath, acceptFilters,
                                             acceptExtensions, acceptDescriptions, callback)
                   : false;
}

bool CefViewClient::OnCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor,
                                   cef_cursor_type_t type, const CefCursorInfo& customCursorInfo) {
  return delegate_ ? delegate_->onCursorChange(browser, cursor, type, customCursorInfo) : false;
}

bool CefViewClient::OnBeforeDownload(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                                     const CefString& suggestedName,
                                     CefRefPtr<CefBeforeDownloadCallback> callback) {
  return delegate_ ? delegate_->onBeforeDownload(browser, downloadItem, suggestedName, callback) : false;
}

void CefViewClient::OnDownloadUpdated(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDownloadItem> downloadItem,
                                      CefRefPtr<CefDownloadItemCallback> callback) {
  if (delegate_) delegate_->onDownloadUpdated(browser, downloadItem, callback);
}

bool CefViewClient::OnDragEnter(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                                cef_drag_operations_mask_t mask) {
  return delegate_ ? delegate_->onDragEnter(browser, dragData, mask) : false;
}

bool CefViewClient::OnPreKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                                  CefEventHandle osEvent, bool* isKeyboardShortcut) {
  return delegate_ ? delegate_->onPreKeyEvent(browser, event, osEvent, isKeyboardShortcut) : false;
}

bool CefViewClient::OnKeyEvent(CefRefPtr<CefBrowser> browser, const CefKeyEvent& event,
                               CefEventHandle osEvent) {
  return delegate_ ? delegate_->onKeyEvent(browser, event, osEvent) : false;
}

bool CefViewClient::OnShowPermissionPrompt(CefRefPtr<CefBrowser> browser, uint64_t promptId,
                                           const CefString& requestingOrigin, uint32_t requestedPermissions,
                                           CefRefPtr<CefPermissionPromptCallback> callback) {
  return delegate_ ? delegate_->onShowPermissionPrompt(browser, promptId, requestingOrigin,
                                                       requestedPermissions, callback)
                   : false;
}

void CefViewClient::OnAcceleratedPaint(CefRefPtr<CefBrowser> browser, cef_paint_element_type_t type,
                                       const RectList& dirtyRects, const CefAcceleratedPaintInfo& info) {
  if (delegate_) delegate_->onAcceleratedPaint(browser, type, dirtyRects, info);
}

bool CefViewClient::GetScreenInfo(CefRefPtr<CefBrowser> browser, CefScreenInfo& screenInfo) {
  return delegate_ ? delegate_->getScreenInfo(browser, screenInfo) : false;
}

bool CefViewClient::StartDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                                  cef_drag_operations_mask_t allowedOps, int x, int y) {
  return delegate_ ? delegate_->startDragging(browser, dragData, allowedOps, x, y) : false;
}

void CefViewClient::UpdateDragCursor(CefRefPtr<CefBrowser> browser, cef_drag_operations_mask_t operation) {
  if (delegate_) delegate_->updateDragCursor(browser, operation);
}

void CefViewClient::OnImeCompositionRangeChanged(CefRefPtr<CefBrowser> browser, const CefRange& selectedRange,
                                                 const RectList& characterBounds) {
  if (delegate_) delegate_->onImeCompositionRangeChanged(browser, selectedRange, characterBounds);
}

bool CefViewClient::OnBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                   CefRefPtr<CefRequest> request, bool userGesture, bool isRedirect) {
  return delegate_ ? delegate_->onBeforeBrowse(browser, frame, request, userGesture, isRedirect) : false;
}

}  // namespace cefview
