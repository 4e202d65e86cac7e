#include "platform/win/src/window_system.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/src/dwm.h"
#include "platform/win/src/system_functions.h"

using platform::VirtualDesktop;

namespace {

struct Delivered {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  friend bool operator==(const Delivered&, const Delivered&) = default;
};

std::vector<Delivered> delivered;
// Messages a test does not follow.
bool ignored(UINT message) {
  return message == WM_NCCREATE || message == WM_SIZE || message == WM_MOVE ||
         message == WM_WINDOWPOSCHANGED || message == WM_SHOWWINDOW || message == WM_ACTIVATE;
}

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!ignored(message)) delivered.push_back({window, message, wParam, lParam});
  return DefWindowProc(window, message, wParam, lParam);
}

LRESULT refusingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) return -1;
  return recordingProc(window, message, wParam, lParam);
}

class WindowSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualDesktop::reset();
    VirtualDesktop::setProcessDpiAwareness(0);
    delivered.clear();
    WNDCLASS cls;
    cls.lpfnWndProc = recordingProc;
    cls.hCursor = IDC_IBEAM;
    cls.lpszClassName = "Recording";
    ASSERT_NE(RegisterClass(&cls), 0u);
  }
  void TearDown() override { VirtualDesktop::reset(); }

  static HWND topLevel(int x, int y, int w, int h, DWORD exStyle = 0) {
    return CreateWindowEx(exStyle, "Recording", "top", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
  }
  static HWND child(HWND parent, int x, int y, int w, int h) {
    return CreateWindowEx(0, "Recording", "child", WS_CHILD | WS_VISIBLE, x, y, w, h, parent, nullptr);
  }
  static std::vector<HWND> order(HWND parent) {
    std::vector<HWND> result;
    for (HWND w = GetTopWindow(parent); w; w = GetWindow(w, GW_HWNDNEXT)) result.push_back(w);
    return result;
  }
  static std::vector<UINT> messagesOf(HWND window) {
    std::vector<UINT> result;
    for (const Delivered& d : delivered) {
      if (d.window == window) result.push_back(d.message);
    }
    return result;
  }
};

TEST_F(WindowSystemTest, CreationAndDestructionMessagesArriveInOrder) {
  HWND parent = topLevel(0, 0, 100, 100);
  HWND inner = child(parent, 10, 10, 20, 20);
  ASSERT_TRUE(parent && inner);
  SetProp(inner, "owner", parent);
  DestroyWindow(parent);
  const std::vector<std::pair<HWND, UINT>> expected = {{parent, WM_CREATE},   {inner, WM_CREATE},
                                                       {parent, WM_DESTROY},  {inner, WM_DESTROY},
                                                       {inner, WM_NCDESTROY}, {parent, WM_NCDESTROY}};
  ASSERT_EQ(delivered.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(delivered[i].window, expected[i].first) << i;
    EXPECT_EQ(delivered[i].message, expected[i].second) << i;
  }
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(inner));
  EXPECT_EQ(GetProp(inner, "owner"), nullptr);
  EXPECT_EQ(SendMessage(inner, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowSystemTest, CreationFailures) {
  WNDCLASS refusing;
  refusing.lpfnWndProc = refusingProc;
  refusing.lpszClassName = "Refusing";
  ASSERT_NE(RegisterClass(&refusing), 0u);
  EXPECT_EQ(RegisterClass(&refusing), 0u);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

  struct Case {
    const char* cls;
    DWORD style;
    DWORD error;
  };
  const Case cases[] = {
      {"Missing", WS_POPUP, ERROR_CANNOT_FIND_WND_CLASS},
      {"Recording", WS_CHILD, ERROR_TLW_WITH_WSCHILD},
      {"Refusing", WS_POPUP, ERROR_SUCCESS},
  };
  for (const Case& c : cases) {
    SetLastError(ERROR_SUCCESS);
    delivered.clear();
    EXPECT_EQ(CreateWindowEx(0, c.cls, "", c.style, 0, 0, 10, 10, nullptr, nullptr), nullptr) << c.cls;
    EXPECT_EQ(GetLastError(), c.error) << c.cls;
  }
  // A window whose creation is refused is destroyed with the usual messages.
  EXPECT_EQ(messagesOf(delivered.empty() ? nullptr : delivered.front().window),
            (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
  HWND live = topLevel(0, 0, 5, 5);
  EXPECT_FALSE(UnregisterClass("Recording"));
  EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
  DestroyWindow(live);
  EXPECT_TRUE(UnregisterClass("Recording"));
}

TEST_F(WindowSystemTest, ValuesPropertiesAndStyles) {
  HWND window = topLevel(0, 0, 10, 10);
  SetLastError(77);
  EXPECT_EQ(SetWindowLongPtr(window, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetLastError(), 77u);  // a previous value of zero is no failure
  EXPECT_EQ(SetWindowLongPtr(window, GWLP_USERDATA, 99), 1234);
  EXPECT_EQ(GetWindowLongPtr(window, GWLP_USERDATA), 99);
  EXPECT_EQ(GetWindowLongPtr(window, GWL_STYLE), static_cast<LONG_PTR>(WS_POPUP | WS_VISIBLE));
  EXPECT_EQ(GetWindowLongPtr(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&recordingProc));
  EXPECT_EQ(GetClassNameOf(window), "Recording");

  int marker = 0;
  EXPECT_TRUE(SetProp(window, "a", &marker));
  EXPECT_EQ(GetProp(window, "a"), &marker);
  EXPECT_EQ(GetProp(window, "b"), nullptr);
  EXPECT_EQ(RemoveProp(window, "a"), &marker);
  EXPECT_EQ(GetProp(window, "a"), nullptr);

  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_TRUE(ShowWindow(window, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(window));
  HWND inner = child(window, 0, 0, 5, 5);
  EXPECT_FALSE(IsWindowVisible(inner));  // visible only when every ancestor is
  ShowWindow(window, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(inner));
  EXPECT_TRUE(IsChild(window, inner));
  EXPECT_EQ(GetAncestor(inner, GA_ROOT), window);
  EXPECT_EQ(GetParent(inner), window);
}

TEST_F(WindowSystemTest, ZOrderKeepsTopmostWindowsInFront) {
  HWND a = topLevel(0, 0, 10, 10);
  HWND b = topLevel(0, 0, 10, 10);
  HWND c = topLevel(0, 0, 10, 10);
  EXPECT_EQ(order(nullptr), (std::vector<HWND>{c, b, a}));

  struct Step {
    HWND window;
    HWND after;
    std::vector<HWND> expected;
  };
  const Step steps[] = {
      {a, HWND_TOP, {a, c, b}},
      {a, HWND_BOTTOM, {c, b, a}},
      {c, a, {b, a, c}},
      {a, HWND_TOPMOST, {a, b, c}},
      {b, HWND_TOP, {a, b, c}},      // a topmost window stays ahead
      {c, HWND_TOPMOST, {c, a, b}},  // the newest topmost goes first
      {b, c, {c, a, b}},             // not into the topmost band
      {c, HWND_NOTOPMOST, {a, c, b}},
  };
  for (const Step& s : steps) {
    SetWindowPos(s.window, s.after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(order(nullptr), s.expected);
  }
  EXPECT_TRUE(GetWindowLongPtr(a, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_FALSE(GetWindowLongPtr(c, GWL_EXSTYLE) & WS_EX_TOPMOST);

  // Children: newest in front, hit-testing follows the order.
  HWND first = child(b, 0, 0, 10, 10);
  HWND second = child(b, 0, 0, 10, 10);
  EXPECT_EQ(order(b), (std::vector<HWND>{second, first}));
  SetWindowPos(b, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint({5, 5}), second);
  SetWindowPos(first, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint({5, 5}), first);
  SetParent(first, nullptr);
  EXPECT_EQ(GetParent(first), nullptr);
  EXPECT_EQ(order(b), (std::vector<HWND>{second}));
}

TEST_F(WindowSystemTest, MouseGoesToTheWindowUnderThePointOrTheCapture) {
  HWND left = topLevel(0, 0, 100, 100);
  HWND right = topLevel(200, 0, 100, 100);
  HWND inner = child(right, 10, 20, 30, 30);
  HWND hidden = child(right, 0, 0, 100, 100);
  ShowWindow(hidden, SW_HIDE);
  EnableWindow(left, FALSE);
  delivered.clear();

  struct Case {
    UINT message;
    POINT at;
    HWND target;
    LPARAM lParam;
  };
  const Case uncaptured[] = {
      {WM_MOUSEMOVE, {215, 25}, inner, MAKELPARAM(5, 5)},
      {WM_LBUTTONDOWN, {250, 90}, right, MAKELPARAM(50, 90)},
      {WM_MOUSEMOVE, {50, 50}, nullptr, 0},   // disabled
      {WM_MOUSEMOVE, {150, 50}, nullptr, 0},  // no window
  };
  for (const Case& c : uncaptured) EXPECT_EQ(VirtualDesktop::injectMouse(c.message, c.at), c.target);
  EXPECT_TRUE(GetKeyState(VK_LBUTTON) & 0x8000);

  EXPECT_EQ(SetCapture(inner), nullptr);
  EXPECT_EQ(VirtualDesktop::injectMouse(WM_MOUSEMOVE, {100, 10}, 0xFF515780), inner);
  EXPECT_EQ(VirtualDesktop::injectMouse(WM_LBUTTONUP, {100, 10}), inner);
  EXPECT_EQ(SetCapture(right), inner);
  ReleaseCapture();
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(VirtualDesktop::pumpMessages(), 4);

  // Capture changes are sent at once; input waits in the queue.
  const std::vector<Delivered> expected = {
      {inner, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(right)},
      {right, WM_CAPTURECHANGED, 0, 0},
      {inner, WM_MOUSEMOVE, 0, MAKELPARAM(5, 5)},
      {right, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 90)},
      // Captured input is in the capture window's client coordinates, negative ones included.
      {inner, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(-110, -10)},
      {inner, WM_LBUTTONUP, 0, MAKELPARAM(-110, -10)},
  };
  EXPECT_EQ(delivered, expected);
  EXPECT_EQ(GET_X_LPARAM(expected[4].lParam), -110);
}

TEST_F(WindowSystemTest, ExtraInformationBelongsToTheLastMessageTaken) {
  HWND window = topLevel(0, 0, 100, 100);
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {1, 1}, 0xFF515780);
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {2, 2}, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageExtraInfo(), 0xFF515780);
  ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(GetMessageExtraInfo(), 0xFF515780);
  ASSERT_TRUE(PeekMessage(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageExtraInfo(), 0);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, (POINT{2, 2}));
}

TEST_F(WindowSystemTest, FocusMovesWithKillAndSetFocus) {
  HWND a = topLevel(0, 0, 10, 10);
  HWND b = topLevel(0, 0, 10, 10);
  HWND inner = child(b, 0, 0, 5, 5);
  delivered.clear();

  EXPECT_EQ(SetFocus(a), nullptr);
  EXPECT_EQ(SetFocus(inner), a);
  EXPECT_EQ(GetActiveWindow(), b);
  EnableWindow(a, FALSE);
  EXPECT_EQ(SetFocus(a), nullptr);  // a disabled window takes no focus
  EXPECT_EQ(GetFocus(), inner);
  DestroyWindow(inner);
  EXPECT_EQ(GetFocus(), nullptr);

  const std::vector<Delivered> expected = {
      {a, WM_SETFOCUS, 0, 0},
      {a, WM_KILLFOCUS, reinterpret_cast<WPARAM>(inner), 0},
      {inner, WM_SETFOCUS, reinterpret_cast<WPARAM>(a), 0},
      {a, WM_ENABLE, FALSE, 0},
      {inner, WM_DESTROY, 0, 0},
      {inner, WM_NCDESTROY, 0, 0},
  };
  EXPECT_EQ(delivered, expected);
}

TEST_F(WindowSystemTest, KeysSetTheirStateAndReachTheFocus) {
  HWND window = topLevel(0, 0, 10, 10);
  SetFocus(window);
  delivered.clear();

  struct Case {
    int key;
    bool down;
    bool extended;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  const Case cases[] = {
      {VK_LSHIFT, true, false, WM_KEYDOWN, VK_SHIFT, 0x00000001},
      {VK_RSHIFT, true, false, WM_KEYDOWN, VK_SHIFT, 0x40000001},  // Shift already down
      {VK_LSHIFT, false, false, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001)},
      {VK_RSHIFT, false, false, WM_KEYUP, VK_SHIFT, static_cast<LPARAM>(0xC0000001)},
      {VK_RCONTROL, true, false, WM_KEYDOWN, VK_CONTROL, 0x01000001},
      {VK_RCONTROL, false, false, WM_KEYUP, VK_CONTROL, static_cast<LPARAM>(0xC1000001)},
      {VK_LMENU, true, false, WM_SYSKEYDOWN, VK_MENU, 0x20000001},
      {'F', true, false, WM_SYSKEYDOWN, 'F', 0x20000001},
      {'F', false, false, WM_SYSKEYUP, 'F', static_cast<LPARAM>(0xE0000001)},
      {VK_LMENU, false, false, WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0000001)},
      {VK_RETURN, true, true, WM_KEYDOWN, VK_RETURN, 0x01000001},
      {VK_CAPITAL, true, false, WM_KEYDOWN, VK_CAPITAL, 0x00000001},
      {VK_CAPITAL, false, false, WM_KEYUP, VK_CAPITAL, static_cast<LPARAM>(0xC0000001)},
  };
  for (const Case& c : cases) EXPECT_EQ(VirtualDesktop::injectKey(c.key, c.down, c.extended), window);
  VirtualDesktop::pumpMessages();
  ASSERT_EQ(delivered.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(delivered[i], (Delivered{window, cases[i].message, cases[i].wParam, cases[i].lParam})) << i;
  }
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);       // toggled on by the press
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 0x8000, 0);  // and released
  EXPECT_TRUE(GetKeyState(VK_RETURN) & 0x8000);
  EXPECT_EQ(GetAsyncKeyState(VK_RETURN) & 1, 0);

  VirtualDesktop::setKeyState(VK_NUMLOCK, false, true);
  EXPECT_EQ(GetKeyState(VK_NUMLOCK), 1);
}

TEST_F(WindowSystemTest, TimersRunOnTheVirtualClockAndCoalesce) {
  HWND window = topLevel(0, 0, 10, 10);
  delivered.clear();
  static std::vector<UINT_PTR> procCalls;
  procCalls.clear();
  EXPECT_EQ(SetTimer(window, 7, 100, nullptr), 7u);
  UINT_PTR threadTimer =
      SetTimer(nullptr, 0, 1, [](HWND, UINT, UINT_PTR id, DWORD) { procCalls.push_back(id); });
  EXPECT_NE(threadTimer, 0u);

  VirtualDesktop::advanceClock(99);
  EXPECT_EQ(messagesOf(window).size(), 0u);
  EXPECT_EQ(VirtualDesktop::queuedMessageCount(), 1u);  // the 10 ms minimum: one pending, not nine
  VirtualDesktop::advanceClock(250);
  EXPECT_EQ(GetTickCount(), 349u);
  EXPECT_EQ(VirtualDesktop::pumpMessages(), 2);
  EXPECT_EQ(messagesOf(window), (std::vector<UINT>{WM_TIMER}));
  EXPECT_EQ(procCalls, (std::vector<UINT_PTR>{threadTimer}));

  VirtualDesktop::advanceClock(100);
  EXPECT_TRUE(KillTimer(window, 7));
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
  EXPECT_EQ(VirtualDesktop::queuedMessageCount(), 0u);  // a killed timer's message is withdrawn
  EXPECT_FALSE(KillTimer(window, 7));

  // GetMessage runs the clock to the next timer when nothing is queued.
  SetTimer(window, 1, 40, nullptr);
  MSG msg;
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 1);
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_EQ(GetTickCount(), 489u);
  // A filter that leaves out WM_TIMER waits for nothing the clock could bring.
  EXPECT_EQ(GetMessage(&msg, nullptr, WM_USER, WM_USER), -1);
  EXPECT_EQ(GetTickCount(), 489u);
  PostQuitMessage(3);
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), 0);
  EXPECT_EQ(msg.wParam, 3u);
  DestroyWindow(window);
  EXPECT_EQ(GetMessage(&msg, nullptr, 0, 0), -1);
}

TEST_F(WindowSystemTest, PostedMessagesKeepTheirOrderAndFilters) {
  HWND a = topLevel(0, 0, 10, 10);
  HWND b = topLevel(0, 0, 10, 10);
  PostMessage(a, WM_USER + 1, 1, 0);
  PostMessage(b, WM_USER + 2, 2, 0);
  PostMessage(a, WM_APP, 3, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_APP, WM_APP, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  ASSERT_TRUE(PeekMessage(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 2u);
  EXPECT_EQ(SendMessage(a, WM_CLOSE, 0, 0), 0);  // the default closes by destroying
  EXPECT_FALSE(IsWindow(a));
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));  // a's message went with it
  EXPECT_FALSE(PostMessage(a, WM_USER, 0, 0));
}

TEST_F(WindowSystemTest, CursorComesFromTheClassByDefault) {
  HWND window = topLevel(0, 0, 10, 10);
  EXPECT_EQ(SendMessage(window, WM_SETCURSOR, reinterpret_cast<WPARAM>(window), 1), TRUE);
  EXPECT_EQ(GetCursor(), IDC_IBEAM);
  EXPECT_EQ(SetCursor(LoadCursor(nullptr, IDC_HAND)), IDC_IBEAM);
  EXPECT_EQ(GetCursor(), IDC_HAND);
}

TEST_F(WindowSystemTest, MonitorsAndDpi) {
  VirtualDesktop::clearMonitors();
  HMONITOR primary = VirtualDesktop::addMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144, true);
  HMONITOR second = VirtualDesktop::addMonitor({1920, 0, 3840, 2160}, {1920, 0, 3840, 2160}, 192);

  struct Case {
    RECT window;
    DWORD flags;
    HMONITOR expected;
  };
  const Case cases[] = {
      {{100, 100, 200, 200}, MONITOR_DEFAULTTONULL, primary},
      {{1800, 0, 2100, 100}, MONITOR_DEFAULTTONULL, second},  // most of it on the second
      {{1820, 0, 2000, 100}, MONITOR_DEFAULTTONULL, primary},
      {{5000, 0, 5100, 100}, MONITOR_DEFAULTTONULL, nullptr},
      {{5000, 0, 5100, 100}, MONITOR_DEFAULTTOPRIMARY, primary},
      {{5000, 0, 5100, 100}, MONITOR_DEFAULTTONEAREST, second},
      {{-500, -500, -400, -400}, MONITOR_DEFAULTTONEAREST, primary},
  };
  for (const Case& c : cases) {
    HWND w =
        topLevel(c.window.left, c.window.top, c.window.right - c.window.left, c.window.bottom - c.window.top);
    EXPECT_EQ(MonitorFromWindow(w, c.flags), c.expected) << c.window.left;
    DestroyWindow(w);
  }
  EXPECT_EQ(MonitorFromPoint({1920, 5}, MONITOR_DEFAULTTONULL), second);
  MONITORINFO info;
  ASSERT_TRUE(GetMonitorInfo(primary, &info));
  EXPECT_EQ(info.rcWork, (RECT{0, 0, 1920, 1040}));
  EXPECT_EQ(info.dwFlags, MONITORINFOF_PRIMARY);
  ASSERT_TRUE(GetMonitorInfo(second, &info));
  EXPECT_EQ(info.dwFlags, 0u);

  // DPI as each awareness sees it: unaware 96, system aware the primary's, per monitor the
  // window's own monitor.
  HWND onSecond = topLevel(2000, 0, 100, 100);
  const std::pair<int, UINT> awareness[] = {{0, 96}, {1, 144}, {2, 192}};
  for (auto [level, dpi] : awareness) {
    VirtualDesktop::setProcessDpiAwareness(level);
    EXPECT_EQ(GetDpiForWindow(onSecond), dpi) << level;
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), level == 0 ? 96 : 144);
    ReleaseDC(nullptr, screen);
  }
  RECT rect;
  HWND inner = child(onSecond, 5, 6, 10, 10);
  GetWindowRect(inner, &rect);
  EXPECT_EQ(rect, (RECT{2005, 6, 2015, 16}));
  POINT p{2010, 10};
  ScreenToClient(inner, &p);
  EXPECT_EQ(p, (POINT{5, 4}));
}

TEST(SystemFunctionsTest, LookupsAndVersions) {
  HMODULE ntdll = GetModuleHandleW(L"NTDLL.DLL");
  ASSERT_NE(ntdll, nullptr);
  EXPECT_NE(GetProcAddress(ntdll, "RtlGetVersion"), nullptr);
  EXPECT_EQ(GetProcAddress(ntdll, "NoSuchFunction"), nullptr);
  platform::setSystemFunctionAvailable("ntdll.dll", "RtlGetVersion", false);
  EXPECT_EQ(GetProcAddress(ntdll, "RtlGetVersion"), nullptr);
  platform::setSystemFunctionAvailable("ntdll.dll", "RtlGetVersion", true);
  platform::setModuleAvailable("shcore.dll", false);
  EXPECT_EQ(LoadLibraryW(L"shcore.dll"), nullptr);
  platform::setModuleAvailable("shcore.dll", true);
  EXPECT_NE(LoadLibraryW(L"shcore"), nullptr);

  const platform::SystemVersion saved = platform::systemVersion();
  struct Case {
    platform::SystemVersion system;
    bool atLeast62;
  };
  const Case cases[] = {{{6, 1, 7601}, false},
                        {{6, 2, 9200}, true},
                        {{6, 3, 9600}, true},
                        {{10, 0, 19045}, true},
                        {{5, 9, 1}, false}};
  for (const Case& c : cases) {
    platform::setSystemVersion(c.system);
    OSVERSIONINFOEXW wanted;
    wanted.dwMajorVersion = 6;
    wanted.dwMinorVersion = 2;
    uint64_t mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    EXPECT_EQ(VerifyVersionInfoW(&wanted, VER_MAJORVERSION | VER_MINORVERSION, mask) != 0, c.atLeast62)
        << c.system.major << "." << c.system.minor;
    RTL_OSVERSIONINFOW info;
    info.dwOSVersionInfoSize = sizeof(info);
    ASSERT_EQ(RtlGetVersion(&info), STATUS_SUCCESS);
    EXPECT_EQ(info.dwBuildNumber, c.system.build);
  }
  platform::setSystemVersion(saved);
}

TEST(DwmTest, CallsAreRecordedAndCanFail) {
  VirtualDesktop::reset();
  WNDCLASS cls;
  cls.lpszClassName = "Plain";
  RegisterClass(&cls);
  HWND window = CreateWindowEx(0, "Plain", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  platform::clearDwmCalls();
  MARGINS margins{-1, -1, -1, -1};
  EXPECT_EQ(DwmExtendFrameIntoClientArea(window, &margins), S_OK);
  DWORD value = DWMSBT_MAINWINDOW;
  platform::setDwmFailing(true);
  EXPECT_NE(DwmSetWindowAttribute(window, DWMWA_SYSTEMBACKDROP_TYPE, &value, sizeof(value)), S_OK);
  platform::setDwmFailing(false);
  EXPECT_EQ(DwmExtendFrameIntoClientArea(nullptr, &margins), E_HANDLE);
  auto calls = platform::dwmCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].margins.cyBottomHeight, -1);
  EXPECT_TRUE(calls[0].succeeded);
  EXPECT_EQ(calls[1].attribute, DWMWA_SYSTEMBACKDROP_TYPE);
  EXPECT_EQ(calls[1].value, (std::vector<uint8_t>{2, 0, 0, 0}));
  EXPECT_FALSE(calls[1].succeeded);
  VirtualDesktop::reset();
}

}  // namespace
