// The view window's message dispatch and the input members of the web view: mouse, keys,
// cursor wrapping, capture loss, IME messages, drag operations and the focused element.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "cef_view/client/cef_view_client.h"
#include "cef_view/osr/win/osr_ime_handler_win.h"
#include "cef_view/utils/win/window_utils.h"
#include "cef_view/view/win/cef_web_view.h"
#include "platform/win/src/imm.h"
#include "platform/win/src/keyboard_layout.h"
#include "platform/win/src/window_system.h"

namespace cefview {

namespace {

CefRefPtr<CefBrowserHost> hostOf(const CefRefPtr<CefBrowser>& browser) {
  return browser ? browser->GetHost() : nullptr;
}

CefWebView* viewOf(HWND window) {
  return reinterpret_cast<CefWebView*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

int toDevice(int value, float scale) {
  return static_cast<int>(std::floor(static_cast<float>(value) * scale));
}

}  // namespace

LRESULT CefWebView::viewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CefWebView* view = viewOf(window);
  if (!view) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_SIZE:
      view->onSize();
      break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      view->applyCefPageFocus(message == WM_SETFOCUS, "onFocus", false);
      break;
    case WM_PAINT:
      view->onWindowPaint();
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
      view->onCaptureLost();
      break;
    case WM_SETCURSOR:
      if (view->cursorWrap_ && GetCapture() == window) {
        SetCursor(0);
        return 1;
      }
      break;
    case WM_NCDESTROY:
      setWindowUserData(window, nullptr);
      view->viewWindow_ = nullptr;
      break;
    case WM_NCHITTEST:
      return view->onNcHitTest(wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
      if (view->onKey(message, wParam, lParam)) return 0;
      break;
    case WM_IME_SETCONTEXT:
      view->onImeSetContext(wParam, lParam);
      return 0;
    case WM_IME_STARTCOMPOSITION:
      view->onImeStartComposition();
      return 0;
    case WM_IME_COMPOSITION:
      view->onImeComposition(lParam);
      return 0;
    case WM_IME_ENDCOMPOSITION:
      view->onImeCancelComposition();
      break;
    case WM_TOUCH:
      if (view->onTouch(wParam, reinterpret_cast<HTOUCHINPUT>(lParam))) return 0;
      break;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
    case WM_MOUSELEAVE:
      if (view->windowProc(message, wParam, lParam)) return 0;
      break;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT CefWebView::onNcHitTest(WPARAM, LPARAM) {
  return HTCLIENT;
}

// ---------------------------------------------------------------------------------------------
// Mouse

bool CefWebView::windowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!config_.windowless || isMouseEventFromTouch(message)) return false;
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  int x = GET_X_LPARAM(lParam);
  int y = GET_Y_LPARAM(lParam);

  bool broken = false;
  double time = 0;
  const bool down = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
  if (down || message == WM_MOUSEMOVE || message == WM_MOUSELEAVE) {
    time = static_cast<double>(GetMessageTime());
    broken = std::abs(lastClickX_ - x) > GetSystemMetrics(SM_CXDOUBLECLK) / 2 ||
             std::abs(lastClickY_ - y) > GetSystemMetrics(SM_CYDOUBLECLK) / 2 ||
             time - lastClickTime_ > static_cast<double>(GetDoubleClickTime());
    if (broken && !down) {
      lastClickCount_ = 1;
      lastClickX_ = lastClickY_ = 0;
      lastClickTime_ = 0;
    }
  }

  auto event = [&](int px, int py) {
    CefMouseEvent e;
    e.x = toLogical(px);
    e.y = toLogical(py);
    e.modifiers = getCefMouseModifiers(wParam);
    return e;
  };
  auto buttonOf = [](UINT m) {
    if (m == WM_RBUTTONDOWN || m == WM_RBUTTONUP) return CefBrowserHost::MBT_RIGHT;
    if (m == WM_MBUTTONDOWN || m == WM_MBUTTONUP) return CefBrowserHost::MBT_MIDDLE;
    return CefBrowserHost::MBT_LEFT;
  };

  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN: {
      SetCapture(viewWindow_);
      SetFocus(viewWindow_);
      applyCefPageFocus(focusTest(), "mouseDown", true);
      wrapOffsetX_ = wrapOffsetY_ = 0;
      mouseDownX_ = x;
      mouseDownY_ = y;
      mouseDownValid_ = true;
      savedCursor_ = static_cast<HCURSOR>(GetClassLongPtr(viewWindow_, GCLP_HCURSOR));
      const CefBrowserHost::MouseButtonType button = buttonOf(message);
      if (!broken && button == lastClickButton_) {
        ++lastClickCount_;
      } else {
        lastClickCount_ = 1;
        lastClickX_ = x;
        lastClickY_ = y;
      }
      lastClickTime_ = time;
      lastClickButton_ = button;
      if (host) host->SendMouseClickEvent(event(x, y), button, false, std::min(lastClickCount_, 3));
      break;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      if (GetCapture() == viewWindow_) ReleaseCapture();
      wrapOffsetX_ = wrapOffsetY_ = 0;
      restoreCursorAfterWrap();
      if (host) host->SendMouseClickEvent(event(x, y), buttonOf(message), true, std::min(lastClickCount_, 3));
      break;
    case WM_MOUSEMOVE:
      if (cursorWrap_ && GetCapture() == viewWindow_) {
        wrapPosition(x, y);
        SetCursor(0);
        cursorHidden_ = true;
      }
      if (!mouseTracking_) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = viewWindow_;
        TrackMouseEvent(&track);
        mouseTracking_ = true;
      }
      if (host) host->SendMouseMoveEvent(event(x, y), false);
      break;
    case WM_MOUSELEAVE:
      mouseTracking_ = false;
      if (host) {
        POINT cursor;
        GetCursorPos(&cursor);
        ScreenToClient(viewWindow_, &cursor);
        host->SendMouseMoveEvent(event(cursor.x, cursor.y), true);
      }
      break;
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL: {
      if (!host) break;
      POINT screen{x, y};
      if (WindowFromPoint(screen) != viewWindow_) break;
      ScreenToClient(viewWindow_, &screen);
      const int delta = static_cast<int16_t>(HIWORD(wParam));
      int deltaX = 0, deltaY = 0;
      CefMouseEvent e = event(screen.x, screen.y);
      if (message == WM_MOUSEHWHEEL) {
        deltaX = -delta;
      } else if (isKeyDown(VK_SHIFT)) {
        deltaX = delta;
      } else {
        deltaY = delta;
      }
      UINT lines = 0;
      if (message == WM_MOUSEWHEEL && SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0) &&
          lines == WHEEL_PAGESCROLL) {
        e.modifiers |= EVENTFLAG_SCROLL_BY_PAGE;
        deltaX = 0;
        deltaY = delta > 0 ? 1 : -1;
      }
      host->SendMouseWheelEvent(e, deltaX, deltaY);
      break;
    }
    default:
      break;
  }
  return false;
}

void CefWebView::wrapPosition(int& x, int& y) {
  RECT client;
  GetClientRect(viewWindow_, &client);
  const int width = client.right - client.left;
  const int height = client.bottom - client.top;
  const int kx = width > 0 ? static_cast<int>(std::floor(static_cast<double>(x) / width)) : 0;
  const int ky = height > 0 ? static_cast<int>(std::floor(static_cast<double>(y) / height)) : 0;
  if (kx != 0 || ky != 0) {
    x -= kx * width;
    y -= ky * height;
    POINT screen{x, y};
    ClientToScreen(viewWindow_, &screen);
    SetCursorPos(screen.x, screen.y);
    SetCursor(0);
    wrapOffsetX_ += kx * width;
    wrapOffsetY_ += ky * height;
  }
  x += wrapOffsetX_;
  y += wrapOffsetY_;
}

void CefWebView::restoreCursorAfterWrap() {
  if (!cursorWrap_ || !mouseDownValid_) return;
  mouseDownValid_ = false;
  HCURSOR cursor = savedCursor_ ? savedCursor_ : LoadCursor(nullptr, IDC_ARROW);
  SetClassLongPtr(viewWindow_, GCLP_HCURSOR, static_cast<LONG_PTR>(cursor));
  POINT point{mouseDownX_, mouseDownY_};
  if (ClientToScreen(viewWindow_, &point)) {
    SetCursorPos(point.x, point.y);
    SetCursor(cursor);
  }
  cursorHidden_ = false;
}

void CefWebView::setCursorWrap(bool enabled) {
  if (enabled == cursorWrap_) return;
  cursorWrap_ = enabled;
  wrapOffsetX_ = wrapOffsetY_ = 0;
  if (config_.windowless) {
    if (enabled) {
      if (viewWindow_ && GetCapture() == viewWindow_) {
        SetClassLongPtr(viewWindow_, GCLP_HCURSOR, 0);
        SetCursor(0);
        cursorHidden_ = true;
      }
    } else if (cursorHidden_) {
      HCURSOR cursor = savedCursor_ ? savedCursor_ : LoadCursor(nullptr, IDC_ARROW);
      if (viewWindow_) SetClassLongPtr(viewWindow_, GCLP_HCURSOR, static_cast<LONG_PTR>(cursor));
      SetCursor(cursor);
      cursorHidden_ = false;
    }
    return;
  }
  if (enabled) {
    POINT point;
    mouseDownValid_ = GetCursorPos(&point) && viewWindow_ && ScreenToClient(viewWindow_, &point);
    mouseDownX_ = point.x;
    mouseDownY_ = point.y;
    cursorHidden_ = true;
  } else {
    const bool buttonDown =
        (GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON) | GetAsyncKeyState(VK_MBUTTON)) & 0x8000;
    if (!buttonDown && mouseDownValid_ && viewWindow_) {
      POINT point{mouseDownX_, mouseDownY_};
      ClientToScreen(viewWindow_, &point);
      SetCursorPos(point.x, point.y);
    }
    mouseDownValid_ = false;
    cursorHidden_ = false;
  }
}

bool CefWebView::onCursorChange(CefRefPtr<CefBrowser>, HCURSOR cursor, cef_cursor_type_t) {
  if (!viewWindow_ || !IsWindow(viewWindow_)) return true;
  if (cursorWrap_ && GetCapture() == viewWindow_) {
    SetClassLongPtr(viewWindow_, GCLP_HCURSOR, 0);
    SetCursor(0);
    cursorHidden_ = true;
  } else if (cursorWrap_ && !config_.windowless) {
    SetCursor(0);
  } else {
    SetClassLongPtr(viewWindow_, GCLP_HCURSOR, static_cast<LONG_PTR>(cursor));
    SetCursor(cursor);
  }
  return true;
}

void CefWebView::onCaptureLost() {
  if (!config_.windowless) return;
  wrapOffsetX_ = wrapOffsetY_ = 0;
  restoreCursorAfterWrap();
  setCursorWrap(false);
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->SendCaptureLostEvent();
}

// ---------------------------------------------------------------------------------------------
// Touch

bool CefWebView::onTouch(WPARAM wParam, HTOUCHINPUT input) {
  if (!config_.windowless) return false;
  constexpr UINT kMaxTouchPoints = 16;
  const UINT count = LOWORD(wParam);
  if (count > kMaxTouchPoints) return false;  // DefWindowProc releases the handle
  TOUCHINPUT points[kMaxTouchPoints];
  if (!GetTouchInputInfo(input, count, points, sizeof(TOUCHINPUT))) return false;
  CefTouchEvent event;
  for (UINT i = 0; i < count; ++i) {
    const TOUCHINPUT& point = points[i];
    POINT at{point.x / 100, point.y / 100};  // hundredths of a pixel
    if (!isWindows8OrNewer() && SendMessage(viewWindow_, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)) != HTCLIENT)
      return false;
    ScreenToClient(viewWindow_, &at);
    event.x = static_cast<float>(toLogical(at.x));
    event.y = static_cast<float>(toLogical(at.y));
    event.id = static_cast<int>(point.dwID);
    if (point.dwFlags & TOUCHEVENTF_DOWN)
      event.type = CEF_TET_PRESSED;
    else if (point.dwFlags & TOUCHEVENTF_MOVE)
      event.type = CEF_TET_MOVED;
    else if (point.dwFlags & TOUCHEVENTF_UP)
      event.type = CEF_TET_RELEASED;
    event.radius_x = event.radius_y = 0;
    event.rotation_angle = 0;
    event.pressure = 0;
    event.modifiers = 0;
    event.pointer_type = CEF_POINTER_TYPE_TOUCH;
    if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->SendTouchEvent(event);
  }
  CloseTouchInputHandle(input);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Keys

bool CefWebView::onKey(UINT message, WPARAM wParam, LPARAM lParam) {
  const bool keyDown = message == WM_KEYDOWN || message == WM_SYSKEYDOWN;
  const uint32_t modifiers = getCefKeyboardModifiers(wParam, lParam);
  if (keyDown && handleShortcutKey(static_cast<int>(wParam), modifiers)) return true;
  if (!config_.windowless || !browser_) return false;
  if (keyDown) applyCefPageFocus(focusTest(), "keyDown", true);

  CefKeyEvent event;
  event.windows_key_code = static_cast<int>(wParam);
  event.native_key_code = static_cast<int>(lParam);
  event.is_system_key = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
  if (keyDown)
    event.type = KEYEVENT_RAWKEYDOWN;
  else if (message == WM_KEYUP || message == WM_SYSKEYUP)
    event.type = KEYEVENT_KEYUP;
  else
    event.type = KEYEVENT_CHAR;
  event.modifiers = modifiers;
  // AltGr arrives as Ctrl+Alt: a character that needs both on the current layout is AltGr.
  if (event.type == KEYEVENT_CHAR && isKeyDown(VK_RMENU)) {
    const SHORT scan = VkKeyScanEx(static_cast<char16_t>(wParam), GetKeyboardLayout(0));
    if (scan != -1 && ((scan >> 8) & 6) == 6) {
      event.modifiers &= ~static_cast<uint32_t>(EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN);
      event.modifiers |= EVENTFLAG_ALTGR_DOWN;
    }
  }
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->SendKeyEvent(event);
  // Releasing Alt alone would move the keyboard focus to the window menu.
  return message == WM_SYSKEYUP && wParam == static_cast<WPARAM>(VK_MENU);
}

bool CefWebView::handleShortcutKey(int windowsKeyCode, uint32_t modifiers) {
  const bool control = modifiers & EVENTFLAG_CONTROL_DOWN;
  const bool shift = modifiers & EVENTFLAG_SHIFT_DOWN;
  if (windowsKeyCode == VK_F5 || (windowsKeyCode == 'R' && control)) {
    recreateBrowser();
    return true;
  }
  if (windowsKeyCode == VK_F12 || (windowsKeyCode == 'I' && control && shift)) {
    showDevTools();
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// IME

void CefWebView::onImeSetContext(WPARAM wParam, LPARAM lParam) {
  if (!imeHandler_) return;
  DefWindowProc(viewWindow_, WM_IME_SETCONTEXT, wParam, lParam & ~ISC_SHOWUICOMPOSITIONWINDOW);
  imeHandler_->setInputLanguage();
  imeHandler_->createImeWindow();
  imeHandler_->moveImeWindow();
}

void CefWebView::onImeStartComposition() {
  if (!imeHandler_) return;
  imeHandler_->setInputLanguage();
  imeHandler_->createImeWindow();
  imeHandler_->moveImeWindow();
  imeHandler_->resetComposition();
}

void CefWebView::onImeComposition(LPARAM lParam) {
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  if (!host || !imeHandler_) return;
  const CefRange invalid{UINT32_MAX, UINT32_MAX};
  CefString result;
  if (imeHandler_->getResult(lParam, result)) {
    host->ImeCommitText(result, invalid, 0);
    imeHandler_->resetComposition();
    // Some input methods send a result and a new composition in one message.
  }
  CefString text;
  std::vector<CefCompositionUnderline> underlines;
  int start = 0;
  if (!imeHandler_->getComposition(lParam, text, underlines, start)) {
    onImeCancelComposition();
    return;
  }
  const std::u16string units = text.ToString16();
  const uint32_t length = static_cast<uint32_t>(units.size());
  if (length == 0) {
    onImeCancelComposition();
    return;
  }
  if (start < 0 || static_cast<uint32_t>(start) > length) start = 0;
  bool anyValid = false;
  for (CefCompositionUnderline& u : underlines) {
    u.range.to = std::min(u.range.to, length);
    anyValid = anyValid || u.range.from < u.range.to;
  }
  if (!anyValid) {
    CefCompositionUnderline whole;
    whole.range = CefRange{0, length};
    whole.color = 0xFF000000;
    whole.background_color = 0;
    whole.thick = 0;
    whole.style = CEF_CUS_SOLID;
    underlines.assign(1, whole);
  }
  host->ImeSetComposition(text, underlines, invalid,
                          CefRange{static_cast<uint32_t>(start), static_cast<uint32_t>(start) + length});
  imeHandler_->updateCaretPosition(start - 1);
}

void CefWebView::onImeCancelComposition() {
  CefRefPtr<CefBrowserHost> host = hostOf(browser_);
  if (!host || !imeHandler_) return;
  host->ImeCancelComposition();
  imeHandler_->resetComposition();
  imeHandler_->destroyImeWindow();
}

void CefWebView::onImeCompositionRangeChanged(const CefRange& range,
                                              const std::vector<CefRect>& characterBounds) {
  if (!config_.windowless || !imeHandler_) return;
  std::vector<CefRect> device;
  device.reserve(characterBounds.size());
  for (const CefRect& r : characterBounds)
    device.emplace_back(toDevice(r.x, deviceScaleFactor_), toDevice(r.y, deviceScaleFactor_),
                        toDevice(r.width, deviceScaleFactor_), toDevice(r.height, deviceScaleFactor_));
  imeHandler_->changeCompositionRange(range, device);
}

void CefWebView::onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) {
  CefRefPtr<CefListValue> args = message ? message->GetArgumentList() : nullptr;
  if (!args) return;
  editableFocused_ = args->GetBool(0);
  if (!imeHandler_) return;
  if (!editableFocused_) {
    imeHandler_->disableIme();
    return;
  }
  imeHandler_->enableIme();
  if (args->GetSize() >= 2 && args->GetType(1) == VTYPE_DICTIONARY) {
    CefRefPtr<CefDictionaryValue> caret = args->GetDictionary(1);
    imeHandler_->setCaretRect(CefRect(toDevice(caret->GetInt("caretX"), deviceScaleFactor_),
                                      toDevice(caret->GetInt("caretY"), deviceScaleFactor_),
                                      toDevice(caret->GetInt("caretWidth"), deviceScaleFactor_),
                                      toDevice(caret->GetInt("caretHeight"), deviceScaleFactor_)));
  }
}

// ---------------------------------------------------------------------------------------------
// Drag and drop

namespace {
void toLogicalEvent(CefMouseEvent& event, float scale) {
  const float s = scale > 0 ? scale : 1.0f;
  event.x = static_cast<int>(std::floor(event.x / s));
  event.y = static_cast<int>(std::floor(event.y / s));
}
}  // namespace

CefWebView::DragOperationsMask CefWebView::onDragEnter(CefRefPtr<CefDragData> dragData, CefMouseEvent event,
                                                       DragOperationsMask allowedOps) {
  toLogicalEvent(event, deviceScaleFactor_);
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) {
    host->DragTargetDragEnter(dragData, event, allowedOps);
    host->DragTargetDragOver(event, allowedOps);
  }
  return static_cast<DragOperationsMask>(currentDragOperation_);
}

CefWebView::DragOperationsMask CefWebView::onDragOver(CefMouseEvent event, DragOperationsMask allowedOps) {
  toLogicalEvent(event, deviceScaleFactor_);
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->DragTargetDragOver(event, allowedOps);
  if (currentDragOperation_ != DRAG_OPERATION_NONE)
    return static_cast<DragOperationsMask>(currentDragOperation_);
  return static_cast<DragOperationsMask>(ownDragActive_ ? lastDragOperation_ : DRAG_OPERATION_NONE);
}

void CefWebView::onDragLeave() {
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) host->DragTargetDragLeave();
}

CefWebView::DragOperationsMask CefWebView::onDrop(CefMouseEvent event, DragOperationsMask allowedOps) {
  toLogicalEvent(event, deviceScaleFactor_);
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser_)) {
    host->DragTargetDragOver(event, allowedOps);
    host->DragTargetDrop(event);
  }
  return static_cast<DragOperationsMask>(currentDragOperation_);
}

void CefWebView::updateDragCursor(DragOperationsMask operation) {
  currentDragOperation_ = operation;
  if (operation != DRAG_OPERATION_NONE) lastDragOperation_ = operation;
}

bool CefWebView::startDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> dragData,
                               DragOperationsMask allowedOps, int x, int y) {
  if (!config_.windowless || !dropTarget_) return false;  // CEF cancels the drag
  currentDragOperation_ = DRAG_OPERATION_NONE;
  ownDragActive_ = true;
  if (allowedOps & DRAG_OPERATION_MOVE)
    lastDragOperation_ = DRAG_OPERATION_MOVE;
  else if (allowedOps & DRAG_OPERATION_COPY)
    lastDragOperation_ = DRAG_OPERATION_COPY;
  else
    lastDragOperation_ = DRAG_OPERATION_GENERIC;
  // Runs until the drag ends; the nested loop reaches this view's own drop target.
  const DragOperationsMask performed =
      dropTarget_ ? dropTarget_->StartDragging(dragData, allowedOps) : DRAG_OPERATION_NONE;
  ownDragActive_ = false;
  currentDragOperation_ = lastDragOperation_ = DRAG_OPERATION_NONE;
  POINT cursor;
  GetCursorPos(&cursor);
  if (viewWindow_) ScreenToClient(viewWindow_, &cursor);
  if (CefRefPtr<CefBrowserHost> host = hostOf(browser)) {
    host->DragSourceEndedAt(toLogical(cursor.x), toLogical(cursor.y), performed);
    host->DragSourceSystemDragEnded();
  }
  return true;
}

cef_drag_operations_mask_t OsrDragEventsImpl::onDragEnter(CefRefPtr<CefDragData> dragData,
                                                          CefMouseEvent event,
                                                          cef_drag_operations_mask_t allowedOps) {
  return view_ ? view_->onDragEnter(dragData, event, allowedOps) : DRAG_OPERATION_NONE;
}

cef_drag_operations_mask_t OsrDragEventsImpl::onDragOver(CefMouseEvent event,
                                                         cef_drag_operations_mask_t allowedOps) {
  return view_ ? view_->onDragOver(event, allowedOps) : DRAG_OPERATION_NONE;
}

void OsrDragEventsImpl::onDragLeave() {
  if (view_) view_->onDragLeave();
}

cef_drag_operations_mask_t OsrDragEventsImpl::onDrop(CefMouseEvent event,
                                                     cef_drag_operations_mask_t allowedOps) {
  return view_ ? view_->onDrop(event, allowedOps) : DRAG_OPERATION_NONE;
}

}  // namespace cefview
