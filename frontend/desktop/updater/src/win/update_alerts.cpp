#include "frontend/desktop/updater/src/win/update_alerts.h"

#include <algorithm>
#include <mutex>

#include "platform/win/src/dwm.h"
#include "platform/win/src/system_functions.h"
#include "platform/win/src/user_language.h"

namespace tovra {
namespace {

constexpr DWORD kDwmCaptionColor = 35;  // DWMWA_CAPTION_COLOR
constexpr DWORD kDwmTextColor = 36;     // DWMWA_TEXT_COLOR
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 144;
constexpr const char* kFontFace = "Microsoft YaHei UI";

const std::vector<std::string> kChinese = {"软件更新",
                                           "正在下载更新...",
                                           "后台下载",
                                           "重启升级",
                                           "Tovra 已发布重要版本 V%s，需升级后继续使用",
                                           "Tovra V%s 已是最新版",
                                           "知道了",
                                           "更新错误！",
                                           "检查更新失败，请稍后再试。",
                                           "好"};
const std::vector<std::string> kEnglish = {
    "Software Update",
    "Downloading update...",
    "Download in background",
    "Restart to Update",
    "Tovra has released a critical update V%s. Please upgrade to continue.",
    "Tovra V%s is up to date",
    "Got it",
    "Update Error!",
    "Failed to check for updates. Please try again later.",
    "OK"};

// Device-independent pixels at a DPI, truncated.
int scaled(int dips, UINT dpi) {
  return static_cast<int>(static_cast<int64_t>(dips) * dpi / 96);
}

UINT screenDpi() {
  HDC screen = GetDC(nullptr);
  int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

HFONT makeFont(UINT dpi) {
  return CreateFont(-scaled(14, dpi), 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                    CLEARTYPE_QUALITY, 0, kFontFace);
}

void startGdiplus() {
  static std::once_flag once;
  std::call_once(once, [] {
    uintptr_t token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  });
  // The recording layer forgets nothing across resets, but a test process may start afresh.
  if (!platform::gdiplusStarted()) {
    uintptr_t token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
  }
}

void fillRoundedRect(HDC dc, const RECT& rect, int diameter, COLORREF color) {
  startGdiplus();
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  float d = static_cast<float>(std::min({diameter, width, height}));
  if (d <= 0) return;
  auto l = static_cast<float>(rect.left), t = static_cast<float>(rect.top);
  auto r = static_cast<float>(rect.right), b = static_cast<float>(rect.bottom);
  Gdiplus::GraphicsPath path;
  path.AddArc(l, t, d, d, 180, 90);
  path.AddArc(r - d, t, d, d, 270, 90);
  path.AddArc(r - d, b - d, d, d, 0, 90);
  path.AddArc(l, b - d, d, d, 90, 90);
  path.CloseFigure();
  Gdiplus::Graphics graphics(dc);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::SolidBrush brush(Gdiplus::Color(255, color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
  graphics.FillPath(&brush, &path);
}

void drawMark(HDC dc, HICON icon, const RECT& rect) {
  if (!icon) return;
  startGdiplus();
  Gdiplus::Graphics graphics(dc);
  graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
  graphics.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
  Gdiplus::Bitmap* bitmap = Gdiplus::Bitmap::FromHICON(icon);
  graphics.DrawImage(bitmap, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
  delete bitmap;
}

void registerAlertClass(const char* name, WNDPROC proc) {
  WNDCLASS windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = proc;
  windowClass.hCursor = IDC_ARROW;
  windowClass.lpszClassName = name;
  // Registered on first use; the layer's reset between tests drops classes, so register when
  // missing rather than once per process.
  RegisterClass(&windowClass);
  platform::registerStandardControls();
}

void setCaptionColors(HWND window) {
  using SetAttribute = HRESULT (*)(HWND, DWORD, const void*, DWORD);
  HMODULE dwm = LoadLibraryW(L"dwmapi.dll");
  if (!dwm) return;
  auto set = reinterpret_cast<SetAttribute>(GetProcAddress(dwm, "DwmSetWindowAttribute"));
  if (set) {
    COLORREF caption = RGB(243, 243, 241);
    COLORREF text = RGB(0, 0, 0);
    set(window, kDwmCaptionColor, &caption, sizeof caption);
    set(window, kDwmTextColor, &text, sizeof text);
  }
  FreeLibrary(dwm);
}

// Creates a top-level alert window 480 x 144 (scaled by the screen's DPI), centred over the
// owner's window rectangle; `object` arrives in WM_CREATE.
HWND createAlertWindow(const char* className, DWORD style, HWND owner, void* object) {
  UINT dpi = screenDpi();
  RECT rect{0, 0, scaled(kClientWidth, dpi), scaled(kClientHeight, dpi)};
  DWORD exStyle = WS_EX_APPWINDOW | WS_EX_DLGMODALFRAME;
  AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  RECT around;
  if (!owner || !GetWindowRect(owner, &around)) {
    // Without an owner the system places it: centred on the primary monitor's work area.
    MONITORINFO info;
    GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    around = info.rcWork;
  }
  int x = around.left + (around.right - around.left - width) / 2;
  int y = around.top + (around.bottom - around.top - height) / 2;
  HWND window = CreateWindowEx(exStyle, className, updaterTexts()[0].c_str(), style, x, y, width, height,
                               owner, object);
  if (window) setCaptionColors(window);
  return window;
}

HWND createChild(const char* className, const std::string& text, DWORD style, int x, int y, int width,
                 int height, HWND parent, UINT id, HFONT font) {
  HWND child = CreateWindowEx(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, x, y, width, height,
                              parent, nullptr);
  if (!child) return nullptr;
  SetWindowLongPtr(child, GWLP_ID, static_cast<LONG_PTR>(id));
  SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return child;
}

// The height of `text` word-wrapped to `width` in `font`.
int measureText(HWND window, HFONT font, const std::string& text, int width) {
  HDC dc = GetDC(window);
  HGDIOBJ previous = SelectObject(dc, font);
  RECT rect{0, 0, width, 0};
  DrawText(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_WORDBREAK);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);
  return rect.bottom - rect.top;
}

HICON loadMark() {
  return static_cast<HICON>(LoadImage(nullptr, MAKEINTRESOURCE(kProductMarkIcon), IMAGE_ICON, 256, 256, 0));
}

bool drawPillButton(const DRAWITEMSTRUCT* item, const std::string& label, bool hover, HFONT font) {
  if (!item) return false;
  COLORREF fill = (item->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : hover ? RGB(51, 51, 51) : RGB(26, 26, 26);
  RECT rect = item->rcItem;
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  FillRect(item->hDC, &rect, white);
  UINT dpi = GetDpiForWindow(item->hwndItem);
  fillRoundedRect(item->hDC, rect, scaled(32, dpi), fill);
  HGDIOBJ previous = SelectObject(item->hDC, font);
  SetTextColor(item->hDC, RGB(255, 255, 255));
  DrawText(item->hDC, label.c_str(), -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SelectObject(item->hDC, previous);
  return true;
}

LRESULT buttonTrackProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtr(button, GWLP_USERDATA));
  switch (message) {
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEMOVE:
      if (!GetProp(button, kButtonTrackProp)) {
        TRACKMOUSEEVENT track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = button;
        TrackMouseEvent(&track);
        SetProp(button, kButtonTrackProp, reinterpret_cast<HANDLE>(1));
      }
      SendMessage(GetParent(button), kButtonHoverMessage, 1, reinterpret_cast<LPARAM>(button));
      break;
    case WM_MOUSELEAVE:
      RemoveProp(button, kButtonTrackProp);
      SendMessage(GetParent(button), kButtonHoverMessage, 0, reinterpret_cast<LPARAM>(button));
      break;
    default:
      break;
  }
  return CallWindowProc(previous, button, message, wParam, lParam);
}

HWND createPillButton(const std::string& label, int x, int y, int width, int height, HWND parent, UINT id,
                      HFONT font) {
  HWND button = createChild("BUTTON", label, BS_OWNERDRAW, x, y, width, height, parent, id, font);
  if (button) {
    LONG_PTR previous = SetWindowLongPtr(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&buttonTrackProc));
    SetWindowLongPtr(button, GWLP_USERDATA, previous);
  }
  return button;
}

void setHover(HWND button, bool& hover, WPARAM wParam) {
  bool now = wParam != 0;
  if (now == hover) return;
  hover = now;
  if (button) {
    InvalidateRect(button, nullptr, FALSE);
    UpdateWindow(button);
  }
}

LRESULT whiteStatic(WPARAM dc) {
  SetBkColor(reinterpret_cast<HDC>(dc), RGB(255, 255, 255));
  return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
}

template <class T>
T* objectOf(HWND window, UINT message, LPARAM lParam) {
  if (message == WM_CREATE) {
    auto* create = reinterpret_cast<CREATESTRUCT*>(lParam);
    SetWindowLongPtr(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtr(window, GWLP_USERDATA));
}

void paintMarkOnly(HWND window, HICON mark, const RECT& markRect) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  drawMark(dc, mark, markRect);
  EndPaint(window, &paint);
}

void showAndRaise(HWND window) {
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

}  // namespace

std::vector<std::string> updaterTexts() {
  return PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE ? kChinese : kEnglish;
}

std::string formatUpdaterText(const std::string& pattern, const std::string& value, size_t bufferChars) {
  std::string text = pattern;
  if (auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
  // Cut on a character boundary so that at most bufferChars - 1 characters remain.
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (++chars == bufferChars) return text.substr(0, i);
  }
  return text;
}

// ---- Download window ----

UpdateReadyAlert::~UpdateReadyAlert() {
  if (window_ && IsWindow(window_)) DestroyWindow(window_);
  if (textFont_) DeleteObject(textFont_);
  if (buttonFont_) DeleteObject(buttonFont_);
  if (mark_) DestroyIcon(mark_);
}

void UpdateReadyAlert::show(HWND owner) {
  if (window_) {
    SetForegroundWindow(window_);
    return;
  }
  registerAlertClass(kUpdateReadyAlertClass, &UpdateReadyAlert::windowProc);
  window_ = createAlertWindow(kUpdateReadyAlertClass, WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, owner, this);
  if (!window_) return;
  createControls();
  showAndRaise(window_);
}

void UpdateReadyAlert::createControls() {
  UINT dpi = GetDpiForWindow(window_);
  if (!textFont_) textFont_ = makeFont(dpi);
  if (!buttonFont_) buttonFont_ = makeFont(dpi);
  if (!mark_) mark_ = loadMark();
  startGdiplus();
  RECT client;
  GetClientRect(window_, &client);
  int w = client.right - client.left;
  int h = client.bottom - client.top;
  auto s = [dpi](int v) { return scaled(v, dpi); };
  markRect_ = {s(24), s(20), s(72), s(68)};
  createChild("STATIC", updaterTexts()[1], 0, s(88), s(27), w - s(112), s(24), window_, 0, textFont_);
  barRect_ = {s(88), s(20 + 7 + 28), w - s(24), s(20 + 7 + 34)};
  button_ =
      createChild("BUTTON", updaterTexts()[2], BS_PUSHBUTTON, w - s(24) - s(88),
                  h - client.top - s(32) - s(24), s(88), s(32), window_, kDownloadButtonId, buttonFont_);
}

void UpdateReadyAlert::setProgress(int percent) {
  progress_ = std::clamp(percent, 0, 100);
  if (!window_) return;
  InvalidateRect(window_, &barRect_, FALSE);
  UpdateWindow(window_);
}

void UpdateReadyAlert::close() {
  if (window_) DestroyWindow(window_);
}

void UpdateReadyAlert::paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window_, &paint);
  drawMark(dc, mark_, markRect_);
  int width = barRect_.right - barRect_.left;
  if (width > 0) {
    fillRoundedRect(dc, barRect_, 6, RGB(235, 235, 235));
    int percent = progress_;
    if (percent > 0) {
      RECT done = barRect_;
      done.right = barRect_.left + width * percent / 100;
      fillRoundedRect(dc, done, 6, RGB(20, 204, 82));
    }
  }
  EndPaint(window_, &paint);
}

LRESULT UpdateReadyAlert::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = objectOf<UpdateReadyAlert>(window, message, lParam);
  if (!self) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      EnableMenuItem(GetSystemMenu(window, FALSE), static_cast<UINT>(SC_CLOSE), MF_BYCOMMAND | MF_GRAYED);
      return 0;
    case WM_PAINT:
      self->paint();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kDownloadButtonId) CloseWindow(window);
      return 0;
    case WM_CLOSE:
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
      if ((wParam & 0xFFF0) == SC_MINIMIZE) {
        CloseWindow(window);
        return 0;
      }
      return DefWindowProc(window, message, wParam, lParam);
    case WM_CTLCOLORSTATIC:
      return whiteStatic(wParam);
    case WM_DESTROY:
      self->window_ = nullptr;
      self->button_ = nullptr;
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// ---- Critical-update window ----

ForcedUpdateAlert::ForcedUpdateAlert(std::string version, UpdateAlertDelegate* delegate)
    : version_(std::move(version)), delegate_(delegate) {}

ForcedUpdateAlert::~ForcedUpdateAlert() {
  if (window_ && IsWindow(window_)) {
    if (owner_) EnableWindow(owner_, TRUE);
    DestroyWindow(window_);
  }
  if (textFont_) DeleteObject(textFont_);
  if (buttonFont_) DeleteObject(buttonFont_);
  if (mark_) DestroyIcon(mark_);
}

void ForcedUpdateAlert::show(HWND owner) {
  if (window_) {
    SetForegroundWindow(window_);
    return;
  }
  owner_ = owner;
  registerAlertClass(kForcedUpdateAlertClass, &ForcedUpdateAlert::windowProc);
  window_ = createAlertWindow(kForcedUpdateAlertClass, WS_CAPTION, owner, this);
  if (!window_) return;
  createControls();
  if (owner_) EnableWindow(owner_, FALSE);
  showAndRaise(window_);
}

void ForcedUpdateAlert::createControls() {
  UINT dpi = GetDpiForWindow(window_);
  if (!textFont_) textFont_ = makeFont(dpi);
  if (!buttonFont_) buttonFont_ = makeFont(dpi);
  if (!mark_) mark_ = loadMark();
  RECT client;
  GetClientRect(window_, &client);
  int w = client.right - client.left;
  int h = client.bottom - client.top;
  auto s = [dpi](int v) { return scaled(v, dpi); };
  markRect_ = {s(24), s(20), s(72), s(68)};
  std::string message = formatUpdaterText(updaterTexts()[4], version_, 512);
  int textHeight = std::max(measureText(window_, textFont_, message, w - s(112)), s(20));
  text_ = createChild("STATIC", message, SS_NOPREFIX, s(88), s(20) + (s(48) - textHeight) / 2, w - s(112),
                      textHeight, window_, 0, textFont_);
  button_ = createPillButton(updaterTexts()[3], w - s(24) - s(88), h - client.top - s(32) - s(24), s(88),
                             s(32), window_, kRestartButtonId, buttonFont_);
}

void ForcedUpdateAlert::close() {
  if (!window_) return;
  if (owner_) {
    EnableWindow(owner_, TRUE);
    SetForegroundWindow(owner_);
  }
  DestroyWindow(window_);
}

LRESULT ForcedUpdateAlert::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = objectOf<ForcedUpdateAlert>(window, message, lParam);
  if (!self) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_PAINT:
      paintMarkOnly(window, self->mark_, self->markRect_);
      return 0;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlID == kRestartButtonId) {
        return drawPillButton(item, updaterTexts()[3], self->hover_, self->buttonFont_) ? TRUE : FALSE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kRestartButtonId) {
        if (self->owner_) EnableWindow(self->owner_, TRUE);
        // The delegate may delete this object (and its window) before returning.
        UpdateAlertDelegate* delegate = self->delegate_;
        if (delegate) delegate->onRestartToUpdate();
        if (IsWindow(window)) DestroyWindow(window);
      }
      return 0;
    case WM_CLOSE:
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) return 0;
      return DefWindowProc(window, message, wParam, lParam);
    case WM_CTLCOLORSTATIC:
      return whiteStatic(wParam);
    case kButtonHoverMessage:
      setHover(self->button_, self->hover_, wParam);
      return 0;
    case WM_DESTROY:
      self->window_ = nullptr;
      self->button_ = nullptr;
      self->text_ = nullptr;
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// ---- Information window ----

UpdateInfoAlert::UpdateInfoAlert(std::string message, std::string buttonLabel)
    : message_(std::move(message)), buttonLabel_(std::move(buttonLabel)) {}

UpdateInfoAlert::~UpdateInfoAlert() {
  if (textFont_) DeleteObject(textFont_);
  if (buttonFont_) DeleteObject(buttonFont_);
  if (mark_) DestroyIcon(mark_);
}

void UpdateInfoAlert::show(HWND owner) {
  if (window_) {
    SetForegroundWindow(window_);
    return;
  }
  registerAlertClass(kUpdateInfoAlertClass, &UpdateInfoAlert::windowProc);
  window_ = createAlertWindow(kUpdateInfoAlertClass, WS_CAPTION | WS_SYSMENU, owner, this);
  if (!window_) {
    delete this;
    return;
  }
  createControls();
  showAndRaise(window_);
}

void UpdateInfoAlert::createControls() {
  UINT dpi = GetDpiForWindow(window_);
  if (!textFont_) textFont_ = makeFont(dpi);
  if (!buttonFont_) buttonFont_ = makeFont(dpi);
  if (!mark_) mark_ = loadMark();
  RECT client;
  GetClientRect(window_, &client);
  int w = client.right - client.left;
  auto s = [dpi](int v) { return scaled(v, dpi); };
  int textHeight = measureText(window_, textFont_, message_, w - s(112));
  int row = std::max(textHeight, s(48));
  // Grow (or shrink) to fit the text, keeping the window's centre.
  int clientHeight = s(24) + s(32) + row + 2 * s(20);
  RECT outer;
  GetWindowRect(window_, &outer);
  int centreY = outer.top + (outer.bottom - outer.top) / 2;
  int height = (outer.bottom - outer.top) - (client.bottom - client.top) + clientHeight;
  SetWindowPos(window_, nullptr, outer.left, centreY - height / 2, outer.right - outer.left, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  markRect_ = {s(24), s(20) + (row - s(48)) / 2, s(24) + s(48), s(20) + (row - s(48)) / 2 + s(48)};
  createChild("STATIC", message_, SS_NOPREFIX, s(88), s(20) + (row - textHeight) / 2, w - s(112), textHeight,
              window_, 0, textFont_);
  button_ = createPillButton(buttonLabel_, w - s(24) - s(88), row + 2 * s(20), s(88), s(32), window_,
                             kInfoButtonId, buttonFont_);
}

LRESULT UpdateInfoAlert::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = objectOf<UpdateInfoAlert>(window, message, lParam);
  if (!self) return DefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_PAINT:
      paintMarkOnly(window, self->mark_, self->markRect_);
      return 0;
    case WM_DRAWITEM: {
      auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item && item->CtlID == kInfoButtonId) {
        return drawPillButton(item, self->buttonLabel_, self->hover_, self->buttonFont_) ? TRUE : FALSE;
      }
      return FALSE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == kInfoButtonId) DestroyWindow(window);
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        DestroyWindow(window);
        return 0;
      }
      return DefWindowProc(window, message, wParam, lParam);
    case WM_CTLCOLORSTATIC:
      return whiteStatic(wParam);
    case kButtonHoverMessage:
      setHover(self->button_, self->hover_, wParam);
      return 0;
    case WM_DESTROY:
      SetWindowLongPtr(window, GWLP_USERDATA, 0);
      self->window_ = nullptr;
      delete self;
      return 0;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace tovra
