#include "tovra_client_delegate.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "app/app_config.h"
#include "app/log_pack/page_diagnostics.h"
#include "app/sentry_wrapper.h"
#include "bridge_state.h"
#include "cef_view/client/cef_view_client.h"
#include "client_file_dialogs.h"
#include "client_navigation.h"
#include "platform/cef/src/cef_logging.h"
#include "shell_services.h"
#include "tovra_web_view.h"
#include "view_controller.h"

namespace tovra {

namespace {

using Json = nlohmann::json;

Json parseObject(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  return value.is_object() ? value : Json();
}

// A double converted to an unsigned 64-bit value by truncation; out-of-range values give 0.
uint64_t toUnsigned64(double value) {
  if (!std::isfinite(value) || value < 0.0 || value >= 18446744073709551616.0) return 0;
  return static_cast<uint64_t>(value);
}

bool readInt32(const Json& object, const char* key, int32_t& out) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return false;
  double value = it->get<double>();
  if (!std::isfinite(value) || value < -2147483648.0 || value > 2147483647.0) return false;
  out = static_cast<int32_t>(value);
  return true;
}

void sendToFrame(CefRefPtr<CefFrame> frame, CefRefPtr<CefProcessMessage> message) {
  if (frame) frame->SendProcessMessage(PID_RENDERER, message);
}

}  // namespace

TovraClientDelegate::TovraClientDelegate(TovraWebView* view, const std::string& pageUrl,
                                         ViewController* owner)
    : cefview::CefViewClientDelegate(view),
      policy_(NativeAccessPolicy::createForWebOrigin(pageUrl)),
      lifetimeToken_(std::make_shared<LifetimeCounter>(0)),
      owner_(owner),
      webView_(view) {}

TovraClientDelegate::~TovraClientDelegate() {
  ++*lifetimeToken_;
  unregisterStorageView(webView_);
  owner_ = nullptr;
}

TovraWebView* TovraClientDelegate::view() const {
  return view_ ? webView_ : nullptr;
}

void TovraClientDelegate::endPageLife() {
  ++*lifetimeToken_;
  unregisterStorageView(webView_);
}

bool TovraClientDelegate::isTrustedFrame(CefRefPtr<CefFrame> frame) const {
  if (!frame || !frame->IsValid()) return false;
  CefRefPtr<CefBrowser> browser = frame->GetBrowser();
  if (!browser || browser->IsPopup() || browser->GetIdentifier() != browserId_) return false;
  return policy_.isDocumentInScope(frame->GetURL().ToString(), frame->IsMain());
}

bool TovraClientDelegate::onProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                                   CefProcessId sourceProcess,
                                                   CefRefPtr<CefProcessMessage> message) {
  if (!message || sourceProcess != PID_RENDERER) return true;
  if (!isTrustedFrame(frame)) return true;
  if (!browser || browser->GetIdentifier() != browserId_) return true;
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  const size_t count = args ? args->GetSize() : 0;
  const std::string ownName = message->GetName().ToString();
  std::string name = ownName;

  if (name == cefview::kCallCppFunctionMessage) {
    if (count < 4 || args->GetType(0) != VTYPE_STRING || args->GetType(1) != VTYPE_STRING ||
        args->GetType(2) != VTYPE_INT || args->GetType(3) != VTYPE_STRING || args->GetString(3).empty())
      return true;
    name = args->GetString(0).ToString();
  }
  std::string tabId;
  if (name == "renameTab") {
    if (count == 0 || args->GetType(0) != VTYPE_STRING) return true;
    Json object = parseObject(args->GetString(0).ToString());
    auto id = object.is_object() ? object.find("id") : object.end();
    if (!object.is_object() || id == object.end() || !id->is_number_integer()) return true;
    tabId =
        id->is_number_unsigned() ? std::to_string(id->get<uint64_t>()) : std::to_string(id->get<int64_t>());
  }
  const std::string frameUrl = frame->GetURL().ToString();
  if (!policy_.isNativeCallAllowed(frameUrl, true, name, tabId)) return true;
  if (cefview::CefViewClientDelegate::onProcessMessageReceived(browser, frame, sourceProcess, message))
    return true;
  if (PageDiagnostics::instance().onProcessMessage(frame, message)) return true;

  name = ownName;
  if (name == "Velquin_UserInfoResponse") {
    if (count > 0 && args->GetType(0) == VTYPE_STRING) {
      const std::string text = args->GetString(0).ToString();
      LOG(INFO) << "[UserInfo] " << text;
      SentryWrapper::instance().setUserFromJson(text);
    }
    return true;
  }
  if (name == "Velquin_AuthTokenResponse") {
    writeLoginState(std::string(), 0);
    return true;
  }
  if (name == "Velquin_RegisterFileStorageListener" || name == "Velquin_RegisterSessionStorageListener") {
    if (count == 0 || args->GetType(0) != VTYPE_STRING) return true;
    registerStorageListener(args->GetString(0).ToString(), name == "Velquin_RegisterSessionStorageListener",
                            view(), frameUrl, frame->IsMain(), policy_, lifetimeToken_);
    return true;
  }
  const bool known =
      name == "Velquin_SetCursorWrap" || name == "Velquin_Render" || name == "onCanvasSizeChanged";
  if (known && !view()) return true;
  if (name == "Velquin_SetCursorWrap") {
    view()->setCursorWrap(count > 0 && args->GetBool(0));
    return true;
  }
  if (name == "Velquin_Render") {
    handleCanvasFrame(args);
    return true;
  }
  if (name == "onCanvasSizeChanged") {
    if (frame->IsMain()) handleCanvasSize(args);
    return true;
  }

  if (!owner_ || count == 0) return false;
  const std::string argument = args->GetString(0).ToString();
  const std::string response = owner_->onHandleProcessMessage(name, argument);
  if (!response.empty() && jsBridge_ &&
      (name != "renameTab" || policy_.pageKind == NativePageKind::kTitlebar))
    jsBridge_->callJsFunction(name, response, frame, nullptr);
  return true;
}

void TovraClientDelegate::handleCanvasFrame(CefRefPtr<CefListValue> args) {
  const size_t count = args ? args->GetSize() : 0;
  if (count < 2) return;
  CanvasFrameInfo info;
  info.handle = toUnsigned64(args->GetDouble(0));
  info.pid = args->GetInt(1);
  info.generation = count > 2 ? toUnsigned64(args->GetDouble(2)) : 0;
  // The announcement is page text: only a texture that this browser's own renderer published
  // may be opened.
  if (!isCanvasHandleOfBrowser(browserId_, info.handle, info.pid)) return;
  TovraWebView* target = view();
  if (CanvasPresenter* presenter = target->canvasPresenter())
    presenter->onCanvasFrame(info);
  else if (CanvasRenderer* renderer = target->osrRenderer())
    renderer->onCanvasFrame(info.handle, info.pid);
}

void TovraClientDelegate::handleCanvasSize(CefRefPtr<CefListValue> args) {
  if (!args || args->GetSize() == 0 || args->GetType(0) != VTYPE_STRING) return;
  Json object = parseObject(args->GetString(0).ToString());
  if (!object.is_object()) return;
  int32_t x = 0, y = 0, width = 0, height = 0;
  if (!readInt32(object, "x", x) || !readInt32(object, "y", y) || !readInt32(object, "width", width) ||
      !readInt32(object, "height", height))
    return;
  if ((width > 0 && x > INT32_MAX - width) || (height > 0 && y > INT32_MAX - height)) return;
  TovraWebView* target = view();
  auto ratio = object.find("devicePixelRatio");
  if (ratio != object.end()) {
    if (!ratio->is_number()) return;
    const double value = ratio->get<double>();
    if (!std::isfinite(value) || value <= 0.0 || value > 64.0) return;
    target->setCanvasScale(static_cast<float>(value));
  }
  if (CanvasPresenter* presenter = target->canvasPresenter())
    presenter->setCanvasRect(CanvasRect{x, y, width, height, 12.0f});
  if (CanvasRenderer* renderer = target->osrRenderer()) renderer->setCanvasRect(x, y, width, height);
  if (width >= 1 && height >= 1)
    target->setCanvasRect(x, y, width, height);
  else
    target->clearCanvasRect();
}

bool TovraClientDelegate::onFileDialog(CefRefPtr<CefBrowser> browser, cef_file_dialog_mode_t mode,
                                       const CefString& title, const CefString& defaultFilePath,
                                       const std::vector<CefString>& acceptFilters,
                                       const std::vector<CefString>& acceptExtensions,
                                       const std::vector<CefString>& acceptDescriptions,
                                       CefRefPtr<CefFileDialogCallback> callback) {
  return ShowFileDialog(browser, mode, title, defaultFilePath, acceptFilters, acceptExtensions,
                        acceptDescriptions, callback);
}

void TovraClientDelegate::onTitleChange(CefRefPtr<CefBrowser> browser, const CefString& title) {
  PageDiagnostics::instance().onTitleChange(browser ? browser->GetIdentifier() : -1, title.ToString());
  cefview::CefViewClientDelegate::onTitleChange(browser, title);
}

bool TovraClientDelegate::onBeforeDownload(CefRefPtr<CefBrowser> browser,
                                           CefRefPtr<CefDownloadItem> downloadItem,
                                           const CefString& suggestedName,
                                           CefRefPtr<CefBeforeDownloadCallback> callback) {
  return ShowDownloadDialog(browser, downloadItem, suggestedName, callback);
}

void TovraClientDelegate::onFrameDestroyed(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (browser && browser->GetIdentifier() == browserId_ && frame && frame->IsMain()) endPageLife();
  PageDiagnostics::instance().onFrameDestroyed(frame);
}

bool TovraClientDelegate::onBeforePopup(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int popupId,
                                        const CefString& targetUrl, const CefString& targetFrameName,
                                        cef_window_open_disposition_t targetDisposition, bool userGesture,
                                        const CefPopupFeatures& popupFeatures, CefWindowInfo& windowInfo,
                                        CefRefPtr<CefClient>& client, CefBrowserSettings& settings,
                                        CefRefPtr<CefDictionaryValue>& extraInfo, bool* noJavascriptAccess) {
  auto baseDecision = [&]() {
    return cefview::CefViewClientDelegate::onBeforePopup(
        browser, frame, popupId, targetUrl, targetFrameName, targetDisposition, userGesture, popupFeatures,
        windowInfo, client, settings, extraInfo, noJavascriptAccess);
  };
  auto plainClient = []() -> CefRefPtr<CefClient> {
    return new cefview::CefViewClient(std::make_shared<cefview::CefViewClientDelegate>(nullptr));
  };
  return OnBeforePopup(targetUrl, baseDecision, client, extraInfo, plainClient);
}

void TovraClientDelegate::onAfterCreated(CefRefPtr<CefBrowser> browser) {
  if (!browser || browser->IsPopup()) return;
  browserId_ = browser->GetIdentifier();
  cefview::CefViewClientDelegate::onAfterCreated(browser);
  if (jsBridge_) registerStorageFunctions(*jsBridge_, browser);
}

void TovraClientDelegate::onBeforeClose(CefRefPtr<CefBrowser> browser) {
  if (!browser || browser->GetIdentifier() != browserId_) return;
  endPageLife();
  PageDiagnostics::instance().onBrowserClosed(browserId_);
  cefview::CefViewClientDelegate::onBeforeClose(browser);
}

void TovraClientDelegate::onLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                                               bool canGoForward) {
  cefview::CefViewClientDelegate::onLoadingStateChange(browser, isLoading, canGoBack, canGoForward);
}

void TovraClientDelegate::onLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      cef_transition_type_t transitionType) {
  if (view() && frame && frame->IsMain()) view()->applyZoomLevel();
  cefview::CefViewClientDelegate::onLoadStart(browser, frame, transitionType);
}

void TovraClientDelegate::onLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                    int httpStatusCode) {
  if (view() && frame && frame->IsMain()) view()->applyZoomLevel();
  sendToFrame(frame, CefProcessMessage::Create("OnLoadEndNotification"));
  if (frame && frame->IsMain() && frame->GetURL().ToString().find(AppConfig::webHost()) != std::string::npos)
    sendToFrame(frame, CefProcessMessage::Create("Velquin_RequestAuthToken"));
  cefview::CefViewClientDelegate::onLoadEnd(browser, frame, httpStatusCode);
}

void TovraClientDelegate::onLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                      cef_errorcode_t errorCode, const CefString& errorText,
                                      const CefString& failedUrl) {
  cefview::CefViewClientDelegate::onLoadError(browser, frame, errorCode, errorText, failedUrl);
  LOG(ERROR) << "Load error: " << failedUrl.ToString() << " (" << static_cast<int>(errorCode)
             << "): " << errorText.ToString();
}

void TovraClientDelegate::getViewRect(CefRefPtr<CefBrowser> browser, CefRect& rect) {
  cefview::CefViewClientDelegate::getViewRect(browser, rect);
  CefScreenInfo info;
  if (!getScreenInfo(browser, info)) return;
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("Velquin_SurfaceSizeChange");
  message->GetArgumentList()->SetInt(0, static_cast<int>(rect.width * info.device_scale_factor));
  message->GetArgumentList()->SetInt(1, static_cast<int>(info.device_scale_factor * rect.height));
  sendToFrame(browser ? browser->GetMainFrame() : nullptr, message);
}

bool TovraClientDelegate::onBeforeBrowse(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame,
                                         CefRefPtr<CefRequest> request, bool, bool) {
  NavigationState state;
  state.policy = &policy_;
  state.unregisterView = [this]() { endPageLife(); };
  return OnBeforeBrowse(state, browser, frame, request);
}

void TovraClientDelegate::onRenderProcessTerminated(CefRefPtr<CefBrowser> browser,
                                                    cef_termination_status_t status, int errorCode,
                                                    const CefString& errorString) {
  if (!browser || browser->GetIdentifier() != browserId_) return;
  endPageLife();
  cefview::CefViewClientDelegate::onRenderProcessTerminated(browser, status, errorCode, errorString);
  LOG(ERROR) << "Render process terminated: " << errorString.ToString()
             << " (status: " << static_cast<int>(status) << ", code: " << errorCode << ")";
  if (shellServices().startMinidumpUploader) shellServices().startMinidumpUploader("renderer");
}

}  // namespace tovra
