#pragma once
// The browser-side controls of browsers made with CefBrowserHost::CreateBrowser in the
// in-process host, which also loads their URL (loadMainFrame). There is no layout: an off-screen browser
// paints its page as the background colour of its settings (premultiplied BGRA; the default 0 is transparent)
// through the client's render handler, the way CEF's windowless contract does it: GetViewRect (and
// GetScreenInfo for the scale) give the size, OnPaint gets the whole buffer. It paints once
// after OnAfterCreated and again after WasResized, Invalidate(PET_VIEW) and being shown, never
// while hidden; several requests before the UI runner runs give one paint.
//
// Input, focus, IME, drag and DevTools calls are recorded in order (calls()), so that an
// embedder's tests see what reached the browser. Windowed browsers get the same object but
// never paint, and have no window of their own.

#include <string>
#include <vector>

#include "platform/cef/src/cef_app.h"

namespace cef {

class InProcessHost;

// Loads `url` into the browser's main frame (InProcessHost::loadUrl) and reports it to the
// client's load handler as CEF does: loading state and load start at once, then load end with
// the document's status, or a load error when no document came, and the loading state again.
void loadMainFrame(InProcessHost& host, CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client,
                   const CefString& url);

struct HostCall {
  std::string name;  // the CefBrowserHost method, e.g. "SendMouseClickEvent"
  CefMouseEvent mouse;
  int button = 0;     // MouseButtonType
  bool flag = false;  // mouseUp, mouseLeave, hidden, focus, keepSelection
  int count = 0;      // click count, relative cursor position
  int deltaX = 0;     // wheel; DragSourceEndedAt: x
  int deltaY = 0;     // wheel; DragSourceEndedAt: y
  uint32_t operations = 0;
  CefKeyEvent key;
  CefTouchEvent touch;
  CefString text;
  std::vector<CefCompositionUnderline> underlines;
  CefRange replacementRange;
  CefRange selectionRange;
};

class OffscreenBrowserHost : public CefBrowserHost {
 public:
  OffscreenBrowserHost(CefRefPtr<CefBrowser> browser, CefRefPtr<CefClient> client,
                       const CefWindowInfo& windowInfo, const CefBrowserSettings& settings);

  // The host of a browser made by CreateBrowser, or null.
  static CefRefPtr<OffscreenBrowserHost> of(CefRefPtr<CefBrowser> browser);

  const std::vector<HostCall>& calls() const { return calls_; }
  void clearCalls() { calls_.clear(); }
  // Paints delivered to the render handler.
  int paintCount() const { return paints_; }
  bool hidden() const { return hidden_; }
  bool focused() const { return focused_; }
  bool closed() const { return closed_; }
  const CefWindowInfo& windowInfo() const { return windowInfo_; }

  // Asks for a paint on the UI runner.
  void schedulePaint();

  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  void CloseBrowser(bool forceClose) override;
  bool IsWindowRenderingDisabled() override;

  void WasResized() override;
  void WasHidden(bool hidden) override;
  void Invalidate(cef_paint_element_type_t type) override;
  void NotifyScreenInfoChanged() override;
  void NotifyMoveOrResizeStarted() override;
  void SetFocus(bool focus) override;

  void SendKeyEvent(const CefKeyEvent& event) override;
  void SendMouseClickEvent(const CefMouseEvent& event, MouseButtonType type, bool mouseUp,
                           int clickCount) override;
  void SendMouseMoveEvent(const CefMouseEvent& event, bool mouseLeave) override;
  void SendMouseWheelEvent(const CefMouseEvent& event, int deltaX, int deltaY) override;
  void SendTouchEvent(const CefTouchEvent& event) override;
  void SendCaptureLostEvent() override;

  void ImeSetComposition(const CefString& text, const std::vector<CefCompositionUnderline>& underlines,
                         const CefRange& replacementRange, const CefRange& selectionRange) override;
  void ImeCommitText(const CefString& text, const CefRange& replacementRange, int relativeCursorPos) override;
  void ImeFinishComposingText(bool keepSelection) override;
  void ImeCancelComposition() override;

  void DragTargetDragEnter(CefRefPtr<CefDragData> dragData, const CefMouseEvent& event,
                           DragOperationsMask allowedOps) override;
  void DragTargetDragOver(const CefMouseEvent& event, DragOperationsMask allowedOps) override;
  void DragTargetDragLeave() override;
  void DragTargetDrop(const CefMouseEvent& event) override;
  void DragSourceEndedAt(int x, int y, DragOperationsMask op) override;
  void DragSourceSystemDragEnded() override;

  void ShowDevTools(const CefWindowInfo& windowInfo, CefRefPtr<CefClient> client,
                    const CefBrowserSettings& settings, const CefPoint& inspectElementAt) override;
  void CloseDevTools() override;
  bool HasDevTools() override { return devTools_; }

 private:
  HostCall& record(const char* name);
  void paint();

  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefClient> client_;
  CefWindowInfo windowInfo_;
  CefBrowserSettings settings_;
  std::vector<HostCall> calls_;
  bool paintPending_ = false;
  bool hidden_ = false;
  bool focused_ = false;
  bool closed_ = false;
  bool devTools_ = false;
  int paints_ = 0;
  std::vector<uint8_t> buffer_;

  IMPLEMENT_REFCOUNTING(OffscreenBrowserHost);
};

}  // namespace cef
