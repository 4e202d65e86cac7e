#include "about_window.h"

#include <algorithm>

#include "app/app_config.h"
#include "platform/win/src/controls.h"
#include "platform/win/src/gdi.h"
#include "platform/win/src/ole.h"
#include "platform/win/src/shell_open.h"
#include "platform/win/src/user_language.h"
#include "platform/win/src/window_system.h"

namespace tovra {

namespace {

constexpr uint32_t kStaticCenter = 0x1;     // SS_CENTER
constexpr uint32_t kLinkTransparent = 0x1;  // LWS_TRANSPARENT
constexpr int kContentHeight = 212;
constexpr const char* kLegalNotice =
    "Copyright \xC2\xA9 Tovra. All rights reserved.\nTovra is built with open-source software; see the "
    "attribution page for their licences.";

HWND gAboutWindow = nullptr;
// Owned by the open window: made on WM_CREATE, deleted on WM_DESTROY.
HFONT gFonts[4] = {};
HBRUSH gBrush = nullptr;
constexpr COLORREF kWindowColor = RGB(255, 255, 255);  // COLOR_WINDOW
constexpr COLORREF kWindowTextColor = RGB(0, 0, 0);    // COLOR_WINDOWTEXT

constexpr const char* kLinkFontProp = "TovraLinkFont";

// The text a link control shows: its markup without the tags.
std::string visibleLinkText(const std::string& markup) {
  std::string out;
  bool inTag = false;
  for (char c : markup) {
    if (c == '<') inTag = true;
    if (!inTag) out.push_back(c);
    if (c == '>') inTag = false;
  }
  return out;
}

// The link control: keeps its markup as its text and its font, and answers LM_GETIDEALSIZE with
// the size of its visible text in that font on one line.
LRESULT linkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SETFONT) {
    SetProp(window, kLinkFontProp, reinterpret_cast<HANDLE>(wParam));
    return 0;
  }
  if (message == LM_GETIDEALSIZE) {
    auto* size = reinterpret_cast<SIZE*>(lParam);
    if (!size) return 0;
    HDC dc = GetDC(window);
    SelectObject(dc, GetProp(window, kLinkFontProp));
    std::string text = visibleLinkText(GetWindowTextOf(window));
    RECT rect{0, 0, static_cast<int32_t>(wParam), 0};
    DrawText(dc, text.c_str(), -1, &rect, DT_CALCRECT | DT_SINGLELINE);
    ReleaseDC(window, dc);
    size->cx = rect.right - rect.left;
    size->cy = rect.bottom - rect.top;
    return size->cy;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// "STATIC" comes with the window layer's standard controls; the link control is a plain child
// window that keeps its markup as its text.
void registerControlClasses() {
  platform::registerStandardControls();
  WNDCLASS wc;
  wc.lpfnWndProc = linkProc;
  wc.lpszClassName = "SysLink";
  RegisterClass(&wc);  // already registered is fine
}

HFONT makeFont(int height, int weight) {
  return CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, CLEARTYPE_QUALITY, 0,
                    "Segoe UI");
}

HWND createChild(HWND parent, const char* className, int id, const std::string& text, uint32_t style, int y,
                 int width, int height, HFONT font) {
  HWND child = CreateWindowEx(0, className, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, y, width, height,
                              parent, nullptr);
  if (!child) return nullptr;
  SetWindowLongPtr(child, GWLP_ID, id);
  SendMessage(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  return child;
}

}  // namespace

std::string aboutLinkMarkup(const std::string& webHost, const std::string& languageName) {
  bool local = webHost.rfind("localhost", 0) == 0 || webHost.rfind("127.0.0.1", 0) == 0;
  std::string site = (local ? "http://" : "https://") + webHost;
  bool chinese = languageName == "zh";
  std::string website = chinese ? "进入官网" : "Website";
  std::string openSource = chinese ? "开源软件" : "Open Source Software";
  return "<a href=\"" + site + "\">" + website + "</a>  |  <a href=\"" + site + "/attribution\">" +
         openSource + "</a>";
}

HWND AboutWindowHandle() {
  return gAboutWindow;
}

void ShowAboutWindow(HWND owner) {
  if (gAboutWindow && IsWindow(gAboutWindow)) {
    SetForegroundWindow(gAboutWindow);
    return;
  }
  // Registering again is harmless (ERROR_CLASS_ALREADY_EXISTS); the window layer may have been
  // reset since the last window.
  registerControlClasses();
  WNDCLASS wc;
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = AboutWindowProc;
  wc.hCursor = IDC_ARROW;
  wc.lpszClassName = kAboutWindowClass;
  RegisterClass(&wc);
  int x;
  int y;
  RECT ownerRect;
  if (owner && GetWindowRect(owner, &ownerRect)) {
    x = ownerRect.left + ((ownerRect.right - ownerRect.left) - kAboutWidth) / 2;
    y = ownerRect.top + ((ownerRect.bottom - ownerRect.top) - kAboutHeight) / 2;
  } else {
    // The system's default position: the primary work area's corner.
    MONITORINFO info;
    GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info);
    x = info.rcWork.left;
    y = info.rcWork.top;
  }
  HWND window = CreateWindowEx(WS_EX_DLGMODALFRAME, kAboutWindowClass, "About Tovra", WS_CAPTION | WS_SYSMENU,
                               x, y, kAboutWidth, kAboutHeight, nullptr, nullptr);
  if (!window) return;
  gAboutWindow = window;
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  UpdateWindow(window);
}

void CloseAboutWindow() {
  if (gAboutWindow && IsWindow(gAboutWindow)) DestroyWindow(gAboutWindow);
  gAboutWindow = nullptr;
}

LRESULT AboutWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: {
      RECT client;
      GetClientRect(window, &client);
      int width = client.right - client.left;
      int top = std::max(0, ((client.bottom - client.top) - kContentHeight) / 2);
      std::string version = AppConfig::appVersion();
      gFonts[0] = makeFont(36, 600);
      gFonts[1] = makeFont(30, 400);
      gFonts[2] = makeFont(28, 400);
      gFonts[3] = makeFont(24, 400);
      gBrush = CreateSolidBrush(kWindowColor);
      bool chinese = PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_CHINESE;
      createChild(window, "STATIC", 1, "Tovra", kStaticCenter, top, width, 44, gFonts[0]);
      createChild(window, "STATIC", 2, version.empty() ? std::string() : "Version " + version, kStaticCenter,
                  top + 56, width, 42, gFonts[1]);
      HWND link = createChild(window, "SysLink", kAboutLinkControlId,
                              aboutLinkMarkup(AppConfig::webHost(), chinese ? "zh" : ""), kLinkTransparent,
                              top + 110, width, 34, gFonts[2]);
      SIZE ideal;
      if (link &&
          SendMessage(link, LM_GETIDEALSIZE, static_cast<WPARAM>(width), reinterpret_cast<LPARAM>(&ideal)) &&
          ideal.cx > 0 && ideal.cx < width)
        MoveWindow(link, (width - ideal.cx) / 2, top + 110, ideal.cx, 34, TRUE);
      createChild(window, "STATIC", 3, kLegalNotice, kStaticCenter, top + 156, width, 56, gFonts[3]);
      return 0;
    }
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkColor(dc, kWindowColor);  // the stand-in's form of a transparent background
      SetTextColor(dc, kWindowTextColor);
      return reinterpret_cast<LRESULT>(gBrush);
    }
    case WM_NOTIFY: {
      auto* link = reinterpret_cast<const NMLINK*>(lParam);
      if (link && link->hdr.idFrom == static_cast<UINT_PTR>(kAboutLinkControlId) &&
          (link->hdr.code == NM_CLICK || link->hdr.code == NM_RETURN)) {
        platform::shellOpen(link->url);  // a link that cannot be opened is ignored
        return 0;
      }
      break;
    }
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      for (HFONT& font : gFonts) {
        if (font) DeleteObject(font);
        font = nullptr;
      }
      if (gBrush) DeleteObject(gBrush);
      gBrush = nullptr;
      if (gAboutWindow == window) gAboutWindow = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

}  // namespace tovra
