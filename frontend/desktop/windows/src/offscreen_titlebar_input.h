#pragma once
// Input of an off-screen title-bar view. The view lies over the top of the active tab and is
// taller than the visible title bar; its pass-through region must reach the tab: over a windowed
// tab the view window answers "transparent" to the hit test, over an off-screen tab it keeps the
// input and forwards it (button messages posted to the tab's view window, moves and wheel turns
// sent to the tab's browser), and drags there are handed to the tab's view. The same overrides
// keep Ctrl + wheel away from pages that must not zoom, hand caption presses to the main window
// and close the title bar's menus when a tab's page is clicked. UI thread only.

#include "platform/cef/src/cef_app.h"
#include "platform/win/src/win_types.h"

namespace tovra {

// A web view as the forwarding sees it (the title bar's own view and the tabs below it).
class TitlebarInputView {
 public:
  using DragOperationsMask = cef_drag_operations_mask_t;

  virtual ~TitlebarInputView() = default;
  virtual HWND viewWindow() const = 0;
  virtual HWND parentWindow() const = 0;  // the main window, or null
  virtual bool offscreen() const = 0;
  virtual bool overlay() const = 0;
  virtual bool blockCtrlWheel() const = 0;
  virtual bool hasCanvasRect() const = 0;
  virtual RECT canvasRect() const = 0;  // page pixels
  virtual float canvasScale() const = 0;
  virtual float effectiveScale() const = 0;
  virtual float deviceScaleFactor() const = 0;
  virtual CefRefPtr<CefBrowser> browser() const = 0;
  virtual bool isPassThrough(POINT client) const = 0;
  virtual bool isInInteractiveRect(POINT client) const = 0;
  // The owner's active tab view, or null (also without an owner).
  virtual TitlebarInputView* activeTabView() = 0;
  // Whether the owner (still there) lists `view` as one of its tabs.
  virtual bool isTabView(TitlebarInputView* view) = 0;
  virtual void dismissTitlebarMenus() = 0;
  // The view window's base handling of a mouse message; true when consumed.
  virtual bool baseWindowProc(UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // The view's drag operations (a tab's full ones; the title bar's base ones).
  virtual DragOperationsMask onDragEnter(CefRefPtr<CefDragData> data, CefMouseEvent event,
                                         DragOperationsMask allowed) = 0;
  virtual DragOperationsMask onDragOver(CefMouseEvent event, DragOperationsMask allowed) = 0;
  virtual void onDragLeave() = 0;
  virtual DragOperationsMask onDrop(CefMouseEvent event, DragOperationsMask allowed) = 0;
};

class OffscreenTitlebarInput {
 public:
  explicit OffscreenTitlebarInput(TitlebarInputView& view) : view_(view) {}

  // The view window's WM_NCHITTEST answer.
  LRESULT hitTestNonClient(WPARAM wParam, LPARAM lParam);
  // The view window's mouse messages; true when consumed.
  bool windowProc(UINT message, WPARAM wParam, LPARAM lParam);
  TitlebarInputView::DragOperationsMask onDragEnter(CefRefPtr<CefDragData> data, CefMouseEvent event,
                                                    TitlebarInputView::DragOperationsMask allowed);
  TitlebarInputView::DragOperationsMask onDragOver(CefMouseEvent event,
                                                   TitlebarInputView::DragOperationsMask allowed);
  void onDragLeave();
  TitlebarInputView::DragOperationsMask onDrop(CefMouseEvent event,
                                               TitlebarInputView::DragOperationsMask allowed);

  void sendMouseLeaveToOwnBrowser();
  void postMouseLeaveToActiveTab();
  void forwardMouseToActiveTab(UINT message, WPARAM wParam, LPARAM lParam);

  bool passThroughHover() const { return passThroughHover_; }
  bool transparentHoverSent() const { return transparentHoverSent_; }

 private:
  // The drag event's point moved into `target`'s view-window client pixels.
  CefMouseEvent toTarget(const CefMouseEvent& event, TitlebarInputView* target) const;
  // onDragOver and onDrop: the tab below the pass-through point, entered when new.
  TitlebarInputView* dragTargetFor(const CefMouseEvent& event, CefMouseEvent* converted);
  void forgetDrag();

  TitlebarInputView& view_;
  bool passThroughHover_ = false;
  bool transparentHoverSent_ = false;
  TitlebarInputView* dragTargetView_ = nullptr;
  CefRefPtr<CefDragData> dragData_;
  TitlebarInputView::DragOperationsMask dragAllowedOps_ = DRAG_OPERATION_NONE;
};

}  // namespace tovra
