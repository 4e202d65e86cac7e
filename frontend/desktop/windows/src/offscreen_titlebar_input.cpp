#include "offscreen_titlebar_input.h"

#include <cmath>

#include "cef_view/utils/win/window_utils.h"
#include "platform/win/src/system_metrics.h"
#include "platform/win/src/window_system.h"

namespace tovra {
namespace {

constexpr LRESULT kHitTransparent = -1;  // HTTRANSPARENT

bool isButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
         message == WM_XBUTTONDOWN;
}

POINT clientPointOf(HWND window, LPARAM lParam, bool screen) {
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (screen) ScreenToClient(window, &point);
  return point;
}

}  // namespace

LRESULT OffscreenTitlebarInput::hitTestNonClient(WPARAM wParam, LPARAM lParam) {
  const POINT point = clientPointOf(view_.viewWindow(), lParam, true);
  const bool passThrough = view_.overlay() && view_.isPassThrough(point);
  if (passThrough) {
    TitlebarInputView* tab = view_.activeTabView();
    if (tab && !tab->offscreen()) {
      if (!transparentHoverSent_) sendMouseLeaveToOwnBrowser();
      transparentHoverSent_ = true;
      return kHitTransparent;
    }
  }
  transparentHoverSent_ = false;
  if (passThrough) return HTCLIENT;
  HWND parent = view_.parentWindow();
  if (!parent) return HTCLIENT;
  const LRESULT answer = SendMessage(parent, WM_NCHITTEST, wParam, lParam);
  if (answer >= HTLEFT && answer <= HTBOTTOMRIGHT) return kHitTransparent;
  if (answer == HTCAPTION && view_.overlay())
    return view_.isInInteractiveRect(point) ? HTCLIENT : kHitTransparent;
  return HTCLIENT;
}

bool OffscreenTitlebarInput::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEWHEEL && (wParam & MK_CONTROL)) {
    if (!view_.hasCanvasRect() || view_.blockCtrlWheel()) return true;
    const POINT point = clientPointOf(view_.viewWindow(), lParam, true);
    const float scale = view_.canvasScale() > 0 ? view_.canvasScale() : view_.effectiveScale();
    const int x = static_cast<int>(static_cast<float>(point.x) / scale);
    const int y = static_cast<int>(static_cast<float>(point.y) / scale);
    const RECT rect = view_.canvasRect();
    if (x < rect.left || y < rect.top || x >= rect.right || y >= rect.bottom) return true;
  }
  if (!view_.overlay()) {
    if (isButtonDown(message)) view_.dismissTitlebarMenus();
    return view_.baseWindowProc(message, wParam, lParam);
  }
  const POINT point = clientPointOf(view_.viewWindow(), lParam, message == WM_MOUSEWHEEL);
  const bool passThrough = view_.isPassThrough(point);
  if (message == WM_MOUSELEAVE && passThroughHover_) {
    passThroughHover_ = false;
    postMouseLeaveToActiveTab();
  }
  if (message == WM_MOUSEMOVE) {
    if (!passThrough) {
      if (passThroughHover_) {
        passThroughHover_ = false;
        postMouseLeaveToActiveTab();
      }
      return view_.baseWindowProc(message, wParam, lParam);
    }
    if (!passThroughHover_) {
      passThroughHover_ = true;
      sendMouseLeaveToOwnBrowser();
    }
  } else if (!passThrough) {
    HWND parent = view_.parentWindow();
    if (message == WM_LBUTTONDOWN && parent && !view_.isInInteractiveRect(point)) {
      POINT screen = point;
      ClientToScreen(view_.viewWindow(), &screen);
      const LPARAM at = MAKELPARAM(screen.x, screen.y);
      if (SendMessage(parent, WM_NCHITTEST, 0, at) == HTCAPTION) {
        PostMessage(parent, WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), at);
        return true;
      }
    }
    return view_.baseWindowProc(message, wParam, lParam);
  }
  // Forwarding: a press that began in the title bar keeps its capture here.
  if (GetCapture() == view_.viewWindow()) return view_.baseWindowProc(message, wParam, lParam);
  if (isButtonDown(message)) view_.dismissTitlebarMenus();
  forwardMouseToActiveTab(message, wParam, lParam);
  return true;
}

void OffscreenTitlebarInput::forwardMouseToActiveTab(UINT message, WPARAM wParam, LPARAM lParam) {
  TitlebarInputView* target = view_.activeTabView();
  if (!target || !target->viewWindow()) return;
  POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  if (message != WM_MOUSEWHEEL) ClientToScreen(view_.viewWindow(), &point);
  ScreenToClient(target->viewWindow(), &point);
  if (message != WM_MOUSEMOVE && message != WM_MOUSEWHEEL) {
    PostMessage(target->viewWindow(), message, wParam, MAKELPARAM(point.x, point.y));
    return;
  }
  CefRefPtr<CefBrowser> browser = target->browser();
  if (!browser || !browser->GetHost()) return;
  const float scale = target->deviceScaleFactor() > 0 ? target->deviceScaleFactor() : 1.0f;
  CefMouseEvent event;
  event.x = static_cast<int>(std::floor(static_cast<float>(point.x) / scale));
  event.y = static_cast<int>(std::floor(static_cast<float>(point.y) / scale));
  event.modifiers = cefview::getCefMouseModifiers(wParam);
  if (message == WM_MOUSEWHEEL) {
    const int delta = static_cast<int16_t>(HIWORD(wParam));
    if (wParam & MK_SHIFT)
      browser->GetHost()->SendMouseWheelEvent(event, delta, 0);
    else
      browser->GetHost()->SendMouseWheelEvent(event, 0, delta);
  } else {
    browser->GetHost()->SendMouseMoveEvent(event, false);
  }
}

void OffscreenTitlebarInput::sendMouseLeaveToOwnBrowser() {
  CefRefPtr<CefBrowser> browser = view_.browser();
  if (!browser || !browser->GetHost()) return;
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(view_.viewWindow(), &point);
  const float scale = view_.deviceScaleFactor() > 0 ? view_.deviceScaleFactor() : 1.0f;
  CefMouseEvent event;
  event.x = static_cast<int>(std::floor(static_cast<float>(point.x) / scale));
  event.y = static_cast<int>(std::floor(static_cast<float>(point.y) / scale));
  browser->GetHost()->SendMouseMoveEvent(event, true);
}

void OffscreenTitlebarInput::postMouseLeaveToActiveTab() {
  TitlebarInputView* tab = view_.activeTabView();
  if (tab && tab->viewWindow()) PostMessage(tab->viewWindow(), WM_MOUSELEAVE, 0, 0);
}

CefMouseEvent OffscreenTitlebarInput::toTarget(const CefMouseEvent& event, TitlebarInputView* target) const {
  POINT point{event.x, event.y};
  ClientToScreen(view_.viewWindow(), &point);
  ScreenToClient(target->viewWindow(), &point);
  CefMouseEvent converted = event;
  converted.x = point.x;
  converted.y = point.y;
  return converted;
}

TitlebarInputView::DragOperationsMask OffscreenTitlebarInput::onDragEnter(
    CefRefPtr<CefDragData> data, CefMouseEvent event, TitlebarInputView::DragOperationsMask allowed) {
  if (!view_.overlay()) return view_.onDragEnter(data, event, allowed);
  dragData_ = data;
  dragAllowedOps_ = allowed;
  dragTargetView_ = nullptr;
  TitlebarInputView* tab = view_.activeTabView();
  if (!tab || !view_.isPassThrough({event.x, event.y})) return DRAG_OPERATION_NONE;
  dragTargetView_ = tab;
  return tab->onDragEnter(data, toTarget(event, tab), allowed);
}

TitlebarInputView* OffscreenTitlebarInput::dragTargetFor(const CefMouseEvent& event,
                                                         CefMouseEvent* converted) {
  if (dragTargetView_ && !view_.isTabView(dragTargetView_)) dragTargetView_ = nullptr;
  TitlebarInputView* tab = view_.activeTabView();
  if (tab && view_.isPassThrough({event.x, event.y})) {
    *converted = toTarget(event, tab);
    if (!dragTargetView_ && dragData_) {
      tab->onDragEnter(dragData_, *converted, dragAllowedOps_);
    } else if (dragTargetView_ && dragTargetView_ != tab) {
      dragTargetView_->onDragLeave();
    }
    dragTargetView_ = tab;
    return tab;
  }
  if (dragTargetView_) {
    dragTargetView_->onDragLeave();
    dragTargetView_ = nullptr;
  }
  return nullptr;
}

TitlebarInputView::DragOperationsMask OffscreenTitlebarInput::onDragOver(
    CefMouseEvent event, TitlebarInputView::DragOperationsMask allowed) {
  if (!view_.overlay()) return view_.onDragOver(event, allowed);
  CefMouseEvent converted;
  TitlebarInputView* target = dragTargetFor(event, &converted);
  return target ? target->onDragOver(converted, allowed) : DRAG_OPERATION_NONE;
}

void OffscreenTitlebarInput::onDragLeave() {
  if (!view_.overlay()) {
    view_.onDragLeave();
    return;
  }
  if (dragTargetView_ && view_.isTabView(dragTargetView_)) dragTargetView_->onDragLeave();
  forgetDrag();
}

TitlebarInputView::DragOperationsMask OffscreenTitlebarInput::onDrop(
    CefMouseEvent event, TitlebarInputView::DragOperationsMask allowed) {
  if (!view_.overlay()) return view_.onDrop(event, allowed);
  CefMouseEvent converted;
  TitlebarInputView* target = dragTargetFor(event, &converted);
  const TitlebarInputView::DragOperationsMask result =
      target ? target->onDrop(converted, allowed) : DRAG_OPERATION_NONE;
  forgetDrag();
  return result;
}

void OffscreenTitlebarInput::forgetDrag() {
  dragTargetView_ = nullptr;
  dragData_ = nullptr;
  dragAllowedOps_ = DRAG_OPERATION_NONE;
}

}  // namespace tovra
