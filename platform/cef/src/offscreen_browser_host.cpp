#include "platform/cef/src/offscreen_browser_host.h"

#include <cmath>

#include "platform/cef/src/cef_logging.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/in_process_host.h"

bool CefBrowserHost::CreateBrowser(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                                   const CefString& url, const CefBrowserSettings& settings,
                                   CefRefPtr<CefDictionaryValue> extraInfo, CefRefPtr<CefRequestContext>) {
  if (!cef::InProcessHost::current()) {
    LOG(ERROR) << "CreateBrowser: no in-process renderer host";
    return false;
  }
  CefRefPtr<CefDictionaryValue> extra = extraInfo ? extraInfo->Copy() : nullptr;
  return CefPostTask(TID_UI, std::function<void()>([windowInfo, client, url, settings, extra] {
                       cef::InProcessHost* host = cef::InProcessHost::current();
                       if (!host) return;
                       CefRefPtr<CefBrowser> browser = host->createBrowser(url, extra);
                       CefRefPtr<cef::OffscreenBrowserHost> controls =
                           new cef::OffscreenBrowserHost(browser, client, windowInfo, settings);
                       host->setBrowserHost(browser, controls, client);
                       if (client)
                         if (CefRefPtr<CefLifeSpanHandler> lifeSpan = client->GetLifeSpanHandler())
                           lifeSpan->OnAfterCreated(browser);
                       controls->schedulePaint();
                       cef::loadMainFrame(*host, browser, client, url);
                     }));
}

namespace cef {

void loadMainFrame(InProcessHost& host, CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client,
                   const CefString& url) {
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();
  if (url.empty() || !frame) return;
  CefRefPtr<CefLoadHandler> load = client ? client->GetLoadHandler() : nullptr;
  if (load) {
    load->OnLoadingStateChange(browser, true, false, false);
    load->OnLoadStart(browser, frame, TT_EXPLICIT);
  }
  host.loadUrl(frame, url, [browser, frame, load, url](int status) {
    CefPostTask(TID_UI, std::function<void()>([browser, frame, load, url, status] {
                  if (!load || !browser->IsValid()) return;
                  // Any answer ends the load (error pages included); no answer is a load error,
                  // except for about: documents, which have no status.
                  if (status > 0 || url.ToString().rfind("about:", 0) == 0)
                    load->OnLoadEnd(browser, frame, status);
                  else
                    load->OnLoadError(browser, frame, ERR_FAILED, "net::ERR_FAILED", url);
                  load->OnLoadingStateChange(browser, false, false, false);
                }));
  });
}

OffscreenBrowserHost::OffscreenBrowserHost(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client,
                                           const CefWindowInfo& windowInfo,
                                           const CefBrowserSettings& settings)
    : browser_(browser), client_(client), windowInfo_(windowInfo), settings_(settings) {}

CefRefPtr<OffscreenBrowserHost> OffscreenBrowserHost::of(CefRefPtr<CefBrowser> browser) {
  if (!browser) return nullptr;
  CefRefPtr<CefBrowserHost> host = browser->GetHost();
  return dynamic_cast<OffscreenBrowserHost*>(host.get());
}

bool OffscreenBrowserHost::IsWindowRenderingDisabled() {
  return windowInfo_.windowless_rendering_enabled;
}

HostCall& OffscreenBrowserHost::record(const char* name) {
  calls_.emplace_back();
  calls_.back().name = name;
  return calls_.back();
}

void OffscreenBrowserHost::schedulePaint() {
  if (!windowInfo_.windowless_rendering_enabled || closed_ || paintPending_) return;
  paintPending_ = true;
  CefRefPtr<OffscreenBrowserHost> self(this);
  CefPostTask(TID_UI, std::function<void()>([self] { self->paint(); }));
}

void OffscreenBrowserHost::paint() {
  paintPending_ = false;
  if (closed_ || hidden_ || !client_) return;
  CefRefPtr<CefRenderHandler> handler = client_->GetRenderHandler();
  if (!handler) return;
  CefRect view(0, 0, 1, 1);
  handler->GetViewRect(browser_, view);
  CefScreenInfo screen;
  float scale = handler->GetScreenInfo(browser_, screen) && screen.device_scale_factor > 0
                    ? screen.device_scale_factor
                    : 1.0f;
  const int width = std::max(1, static_cast<int>(std::ceil(std::max(view.width, 1) * scale)));
  const int height = std::max(1, static_cast<int>(std::ceil(std::max(view.height, 1) * scale)));
  // The page has no content to lay out: every pixel is the background colour, premultiplied.
  const uint32_t argb = settings_.background_color;
  const uint32_t a = argb >> 24;
  auto premultiply = [a](uint32_t channel) { return static_cast<uint8_t>((channel * a + 127) / 255); };
  const uint8_t pixel[4] = {premultiply(argb & 0xFF), premultiply((argb >> 8) & 0xFF),
                            premultiply((argb >> 16) & 0xFF), static_cast<uint8_t>(a)};
  buffer_.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < buffer_.size(); i += 4) std::copy(pixel, pixel + 4, buffer_.begin() + i);
  ++paints_;
  handler->OnPaint(browser_, PET_VIEW, {CefRect(0, 0, width, height)}, buffer_.data(), width, height);
}

void OffscreenBrowserHost::CloseBrowser(bool forceClose) {
  record("CloseBrowser").flag = forceClose;
  if (closed_) return;
  CefRefPtr<OffscreenBrowserHost> self(this);
  CefPostTask(TID_UI, std::function<void()>([self] {
                if (self->closed_) return;
                self->closed_ = true;
                CefRefPtr<CefLifeSpanHandler> lifeSpan =
                    self->client_ ? self->client_->GetLifeSpanHandler() : nullptr;
                if (lifeSpan) {
                  lifeSpan->DoClose(self->browser_);
                  lifeSpan->OnBeforeClose(self->browser_);
                }
                if (InProcessHost* host = InProcessHost::current()) host->closeBrowser(self->browser_);
              }));
}

void OffscreenBrowserHost::WasResized() {
  record("WasResized");
  schedulePaint();
}

void OffscreenBrowserHost::WasHidden(bool hidden) {
  record("WasHidden").flag = hidden;
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (InProcessHost* host = InProcessHost::current())
    if (!closed_) host->setHidden(browser_, hidden);
  if (!hidden) schedulePaint();
}

void OffscreenBrowserHost::Invalidate(cef_paint_element_type_t type) {
  record("Invalidate").button = type;
  if (type == PET_VIEW) schedulePaint();
}

void OffscreenBrowserHost::NotifyScreenInfoChanged() {
  record("NotifyScreenInfoChanged");
}

void OffscreenBrowserHost::NotifyMoveOrResizeStarted() {
  record("NotifyMoveOrResizeStarted");
}

void OffscreenBrowserHost::SetFocus(bool focus) {
  record("SetFocus").flag = focus;
  focused_ = focus;
}

void OffscreenBrowserHost::SendKeyEvent(const CefKeyEvent& event) {
  record("SendKeyEvent").key = event;
}

void OffscreenBrowserHost::SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                                               int clickCount) {
  HostCall& call = record("SendMouseClickEvent");
  call.mouse = event;
  call.button = type;
  call.flag = mouseUp;
  call.count = clickCount;
}

void OffscreenBrowserHost::SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) {
  HostCall& call = record("SendMouseMoveEvent");
  call.mouse = event;
  call.flag = mouseLeave;
}

void OffscreenBrowserHost::SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) {
  HostCall& call = record("SendMouseWheelEvent");
  call.mouse = event;
  call.deltaX = deltaX;
  call.deltaY = deltaY;
}

void OffscreenBrowserHost::SendTouchEvent(const CefTouchEvent& event) {
  record("SendTouchEvent").touch = event;
}

void OffscreenBrowserHost::SendCaptureLostEvent() {
  record("SendCaptureLostEvent");
}

void OffscreenBrowserHost::ImeSetComposition(const CefString& text,
                                             const std::vector<CefCompositionUnderline>& underlines,
                                             const CefRange& replacementRange,
                                             const CefRange& selectionRange) {
  HostCall& call = record("ImeSetComposition");
  call.text = text;
  call.underlines = underlines;
  call.replacementRange = replacementRange;
  call.selectionRange = selectionRange;
}

void OffscreenBrowserHost::ImeCommitText(const CefString& text, const CefRange& replacementRange,
                                         int relativeCursorPos) {
  HostCall& call = record("ImeCommitText");
  call.text = text;
  call.replacementRange = replacementRange;
  call.count = relativeCursorPos;
}

void OffscreenBrowserHost::ImeFinishComposingText(bool keepSelection) {
  record("ImeFinishComposingText").flag = keepSelection;
}

void OffscreenBrowserHost::ImeCancelComposition() {
  record("ImeCancelComposition");
}

void OffscreenBrowserHost::DragTargetDragEnter(CefRefPtr<CefDragData>, const CefMouseEvent& event,
                                               DragOperationsMask allowedOps) {
  HostCall& call = record("DragTargetDragEnter");
  call.mouse = event;
  call.operations = allowedOps;
}

void OffscreenBrowserHost::DragTargetDragOver(const CefMouseEvent& event, DragOperationsMask allowedOps) {
  HostCall& call = record("DragTargetDragOver");
  call.mouse = event;
  call.operations = allowedOps;
}

void OffscreenBrowserHost::DragTargetDragLeave() {
  record("DragTargetDragLeave");
}

void OffscreenBrowserHost::DragTargetDrop(const CefMouseEvent& event) {
  record("DragTargetDrop").mouse = event;
}

void OffscreenBrowserHost::DragSourceEndedAt(int x, int y, DragOperationsMask op) {
  HostCall& call = record("DragSourceEndedAt");
  call.deltaX = x;
  call.deltaY = y;
  call.operations = op;
}

void OffscreenBrowserHost::DragSourceSystemDragEnded() {
  record("DragSourceSystemDragEnded");
}

void OffscreenBrowserHost::ShowDevTools(const CefWindowInfo&, CefRefPtr<CefClient>, const CefBrowserSettings&,
                                        const CefPoint& inspectElementAt) {
  HostCall& call = record("ShowDevTools");
  call.mouse.x = inspectElementAt.x;
  call.mouse.y = inspectElementAt.y;
  devTools_ = true;
}

void OffscreenBrowserHost::CloseDevTools() {
  record("CloseDevTools");
  devTools_ = false;
}

}  // namespace cef
