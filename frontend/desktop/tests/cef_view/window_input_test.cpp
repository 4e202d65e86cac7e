#include <gtest/gtest.h>

#include "cef_view/utils/win/window_utils.h"
#include "fork_check.h"
#include "platform/win/src/system_functions.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

using platform::VirtualDesktop;

struct Key {
  int key;
  bool down;
  bool toggled;
};

class WindowInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualDesktop::reset();
    WNDCLASS cls;
    cls.lpszClassName = "Plain";
    RegisterClass(&cls);
  }
  void TearDown() override { VirtualDesktop::reset(); }
  static void setKeys(const std::vector<Key>& keys) {
    VirtualDesktop::reset();
    for (const Key& k : keys) VirtualDesktop::setKeyState(k.key, k.down, k.toggled);
  }
  static HWND window(int x, int y, int w, int h) {
    return CreateWindowEx(0, "Plain", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
  }
};

TEST_F(WindowInputTest, KeyboardModifiers) {
  constexpr LPARAM kExtended = 1 << 24;
  struct Case {
    std::vector<Key> keys;
    WPARAM key;
    LPARAM lParam;
    uint32_t flags;
  };
  const Case cases[] = {
      {{}, VK_RETURN, kExtended, EVENTFLAG_IS_KEY_PAD},
      {{}, VK_RETURN, 0, 0},
      {{}, VK_UP, kExtended, 0},
      {{}, VK_UP, 0, EVENTFLAG_IS_KEY_PAD},
      {{}, VK_DELETE, 0, EVENTFLAG_IS_KEY_PAD},
      {{}, VK_NUMPAD0 + 5, kExtended, EVENTFLAG_IS_KEY_PAD},
      {{}, VK_CLEAR, 0, EVENTFLAG_IS_KEY_PAD},
      {{}, VK_SEPARATOR, 0, 0},
      {{{VK_SHIFT, true, false}, {VK_LSHIFT, true, false}, {VK_RSHIFT, true, false}},
       VK_SHIFT,
       0,
       EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_LEFT},
      {{{VK_SHIFT, true, false}, {VK_RSHIFT, true, false}},
       VK_SHIFT,
       0,
       EVENTFLAG_SHIFT_DOWN | EVENTFLAG_IS_RIGHT},
      {{{VK_CONTROL, true, false}, {VK_RCONTROL, true, false}},
       VK_CONTROL,
       kExtended,
       EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_RIGHT},
      {{{VK_MENU, true, false}, {VK_LMENU, true, false}}, VK_MENU, 0, EVENTFLAG_ALT_DOWN | EVENTFLAG_IS_LEFT},
      {{{VK_LWIN, true, false}}, VK_LWIN, kExtended, EVENTFLAG_COMMAND_DOWN | EVENTFLAG_IS_LEFT},
      {{{VK_RWIN, true, false}}, VK_RWIN, kExtended, EVENTFLAG_COMMAND_DOWN | EVENTFLAG_IS_RIGHT},
      // Lock keys count when toggled on, not when held.
      {{{VK_CAPITAL, false, true}, {VK_NUMLOCK, true, false}}, 'A', 0, EVENTFLAG_CAPS_LOCK_ON},
      {{{VK_NUMLOCK, false, true}}, VK_NUMLOCK, 0, EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_IS_KEY_PAD},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    setKeys(cases[i].keys);
    EXPECT_EQ(getCefKeyboardModifiers(cases[i].key, cases[i].lParam), cases[i].flags) << "case " << i;
  }
}

TEST_F(WindowInputTest, ModifiersOfInjectedMessages) {
  static std::vector<uint32_t> seen;
  seen.clear();
  WNDCLASS cls;
  cls.lpszClassName = "Modifiers";
  cls.lpfnWndProc = [](HWND w, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_KEYDOWN) seen.push_back(getCefKeyboardModifiers(wParam, lParam));
    if (message == WM_LBUTTONDOWN) seen.push_back(getCefMouseModifiers(wParam));
    return DefWindowProc(w, message, wParam, lParam);
  };
  RegisterClass(&cls);
  HWND w = CreateWindowEx(0, "Modifiers", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr);
  SetFocus(w);
  VirtualDesktop::injectKey(VK_RCONTROL, true);
  VirtualDesktop::injectKey(VK_RETURN, true, true);
  VirtualDesktop::injectKey(VK_NUMPAD0 + 1, true);
  VirtualDesktop::injectMouse(WM_LBUTTONDOWN, {5, 5});
  VirtualDesktop::pumpMessages();
  const std::vector<uint32_t> expected = {
      EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_RIGHT,
      EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_KEY_PAD,
      EVENTFLAG_CONTROL_DOWN | EVENTFLAG_IS_KEY_PAD,
      EVENTFLAG_CONTROL_DOWN | EVENTFLAG_LEFT_MOUSE_BUTTON,
  };
  EXPECT_EQ(seen, expected);
}

TEST_F(WindowInputTest, MouseModifiers) {
  struct Case {
    std::vector<Key> keys;
    WPARAM wParam;
    uint32_t flags;
  };
  const Case cases[] = {
      {{}, MK_LBUTTON | MK_RBUTTON, EVENTFLAG_LEFT_MOUSE_BUTTON | EVENTFLAG_RIGHT_MOUSE_BUTTON},
      {{},
       MK_MBUTTON | MK_SHIFT | MK_CONTROL,
       EVENTFLAG_MIDDLE_MOUSE_BUTTON | EVENTFLAG_SHIFT_DOWN | EVENTFLAG_CONTROL_DOWN},
      // Shift and Control come from the message; Alt and the locks from the key state.
      {{{VK_SHIFT, true, false}, {VK_MENU, true, false}}, 0, EVENTFLAG_ALT_DOWN},
      {{{VK_NUMLOCK, false, true}, {VK_CAPITAL, false, true}},
       0,
       EVENTFLAG_NUM_LOCK_ON | EVENTFLAG_CAPS_LOCK_ON},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    setKeys(cases[i].keys);
    EXPECT_EQ(getCefMouseModifiers(cases[i].wParam), cases[i].flags) << "case " << i;
  }
}

TEST_F(WindowInputTest, TouchSignatureOnlyOnMouseMessages) {
  HWND w = window(0, 0, 10, 10);
  struct Case {
    LPARAM extraInfo;
    UINT message;
    bool touch;
  };
  const Case cases[] = {
      {0xFF515780, WM_MOUSEMOVE, true},    {0xFF515700, WM_MOUSEHWHEEL, true},
      {0xFF515780, WM_KEYDOWN, false},     {0xFF515780, WM_MOUSELEAVE, false},
      {0xFF515600, WM_LBUTTONDOWN, false}, {0, WM_MOUSEMOVE, false},
  };
  for (const Case& c : cases) {
    VirtualDesktop::injectMouse(WM_MOUSEMOVE, {1, 1}, c.extraInfo);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, w, 0, 0, PM_REMOVE));
    EXPECT_EQ(isMouseEventFromTouch(c.message), c.touch) << std::hex << c.extraInfo << " " << c.message;
  }
}

TEST_F(WindowInputTest, UserDataClearsTheLastError) {
  HWND w = window(0, 0, 10, 10);
  int object = 0;
  SetLastError(ERROR_INVALID_PARAMETER);
  setWindowUserData(w, &object);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_EQ(GetWindowLongPtr(w, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&object));
  DestroyWindow(w);
  setWindowUserData(w, &object);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(WindowInputTest, Windows8OrNewerComparesMajorThenMinor) {
  const platform::SystemVersion saved = platform::systemVersion();
  const std::pair<platform::SystemVersion, bool> cases[] = {{{6, 1, 7601}, false},
                                                            {{6, 2, 9200}, true},
                                                            {{6, 3, 9600}, true},
                                                            {{10, 0, 19045}, true},
                                                            {{5, 2, 3790}, false}};
  for (const auto& [version, newer] : cases) {
    platform::setSystemVersion(version);
    EXPECT_EQ(isWindows8OrNewer(), newer) << version.major << "." << version.minor;
  }
  platform::setSystemVersion(saved);
}

TEST_F(WindowInputTest, LogicalRectRoundsDownAndKeepsOneUnit) {
  struct Case {
    RECT screen;
    float scale;
    CefRect logical;
  };
  const Case cases[] = {
      {{3, 5, 4, 12}, 1.5f, CefRect(2, 3, 1, 4)},
      {{-3, 0, 97, 1}, 2.0f, CefRect(-2, 0, 50, 1)},
      {{0, 0, 300, 200}, 1.25f, CefRect(0, 0, 240, 160)},
  };
  for (const Case& c : cases) {
    HWND w =
        window(c.screen.left, c.screen.top, c.screen.right - c.screen.left, c.screen.bottom - c.screen.top);
    CefRect rect;
    EXPECT_EQ(getWindowLogicalRect(rect, w, c.scale), c.logical) << c.screen.left;
    DestroyWindow(w);
  }
}

// The awareness and system-scale caches are filled once per process, so each setting runs in a
// process of its own.
TEST_F(WindowInputTest, ScaleFactorPerMonitorAware) {
  if (testing::freshProcessCase() < 0) {
    EXPECT_EQ(testing::runInFreshProcess(), 0);
    return;
  }
  VirtualDesktop::clearMonitors();
  VirtualDesktop::addMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 144, true);
  VirtualDesktop::addMonitor({1920, 0, 3840, 2160}, {1920, 0, 3840, 2160}, 192);
  VirtualDesktop::setProcessDpiAwareness(2);
  HWND onSecond = window(2000, 10, 100, 100);
  HWND onFirst = window(10, 10, 100, 100);
  EXPECT_TRUE(isProcessPerMonitorDpiAware());
  EXPECT_EQ(getWindowScaleFactor(onSecond), 2.0f);
  EXPECT_EQ(getWindowScaleFactor(onFirst), 1.5f);
  EXPECT_EQ(getWindowScaleFactor(nullptr), 1.5f);  // the system scale
  VirtualDesktop::setProcessDpiAwareness(0);
  EXPECT_TRUE(isProcessPerMonitorDpiAware());  // determined once
  VirtualDesktop::setProcessDpiAwareness(2);
  MoveWindow(onFirst, 2500, 0, 100, 100, TRUE);
  EXPECT_EQ(getWindowScaleFactor(onFirst), 2.0f);  // follows the window
  DestroyWindow(onFirst);
  EXPECT_EQ(getWindowScaleFactor(onFirst), 1.5f);  // a stale handle gives the system scale, never 0
}

TEST_F(WindowInputTest, ScaleFactorFallsBackToTheSystemScale) {
  struct Case {
    int awareness;
    bool shcore;
    bool dpiForWindow;
  };
  const Case cases[] = {{1, true, true}, {2, false, true}, {2, true, false}};
  const int index = testing::freshProcessCase();
  if (index < 0) {
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
      EXPECT_EQ(testing::runInFreshProcess(i), 0) << i;
    return;
  }
  const Case& c = cases[index];
  VirtualDesktop::clearMonitors();
  VirtualDesktop::addMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 120, true);
  VirtualDesktop::addMonitor({1920, 0, 3840, 2160}, {1920, 0, 3840, 2160}, 192);
  VirtualDesktop::setProcessDpiAwareness(c.awareness);
  platform::setModuleAvailable("shcore.dll", c.shcore);
  platform::setSystemFunctionAvailable("user32.dll", "GetDpiForWindow", c.dpiForWindow);
  HWND onSecond = window(2000, 10, 100, 100);
  const bool perMonitor = c.awareness == 2 && c.shcore;
  EXPECT_EQ(isProcessPerMonitorDpiAware(), perMonitor);
  EXPECT_EQ(getWindowScaleFactor(onSecond), 1.25f);
  // The system scale is read once.
  VirtualDesktop::clearMonitors();
  VirtualDesktop::addMonitor({0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true);
  EXPECT_EQ(getWindowScaleFactor(nullptr), 1.25f);
  // A library that turns up later is not looked for again.
  platform::setModuleAvailable("shcore.dll", true);
  EXPECT_EQ(isProcessPerMonitorDpiAware(), perMonitor);
}

}  // namespace
}  // namespace cefview
