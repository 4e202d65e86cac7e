#include "window_frame.h"

#include <gtest/gtest.h>

#include <random>

#include "platform/win/src/window_system.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

WindowFrame* gFrame = nullptr;

LRESULT frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (gFrame && gFrame->handleMessage(message, wParam, lParam, &result)) return result;
  return DefWindowProc(window, message, wParam, lParam);
}

LPARAM screenPoint(int x, int y) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                             static_cast<uint16_t>(x));
}

struct RecordingHost : WindowFrameHost {
  int dismissed = 0;
  int started = 0;
  float scale = 0;
  void dismissTitlebarMenus() override { ++dismissed; }
  void notifyMoveOrResizeStarted() override { ++started; }
  void setDeviceScaleFactor(float s) override { scale = s; }
};

class WindowFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_.window = testing::resetDesktopWithWindow("TovraFrameTest", frameProc, WS_POPUP | WS_VISIBLE,
                                                    {100, 100, 1300, 900});
    frame_.host = &host_;
    gFrame = &frame_;
  }
  void TearDown() override {
    gFrame = nullptr;
    platform::VirtualDesktop::reset();
  }
  RECT windowRect() const {
    RECT r;
    GetWindowRect(frame_.window, &r);
    return r;
  }
  void moveCursor(int x, int y) {
    SetCursorPos(x, y);
    SendMessage(frame_.window, WM_MOUSEMOVE, 0, 0);
    platform::VirtualDesktop::advanceClock(WindowFrame::kResizeTimerPeriodMs);
    platform::VirtualDesktop::pumpMessages();
  }

  WindowFrame frame_;
  RecordingHost host_;
};

TEST_F(WindowFrameTest, HitTestsAtOneAndAHalfScale) {
  frame_.dpiScale = 1.5f;
  frame_.textScale = 1.0f;
  SetWindowPos(frame_.window, nullptr, 100, 100, 1200, 800, SWP_NOZORDER);
  // Border 15 px, title bar 69 px, window buttons the rightmost 264 px.
  struct Case {
    int x, y;
    LRESULT code;
  } cases[] = {
      {100, 100, HTTOPLEFT}, {1299, 100, HTTOPRIGHT}, {100, 899, HTBOTTOMLEFT}, {1299, 899, HTBOTTOMRIGHT},
      {600, 114, HTTOP},     {600, 115, HTCAPTION},   {600, 885, HTBOTTOM},     {600, 884, HTCLIENT},
      {114, 500, HTLEFT},    {115, 150, HTCAPTION},   {1285, 500, HTRIGHT},     {1284, 500, HTCLIENT},
      {600, 168, HTCAPTION}, {600, 169, HTCLIENT},    {1036, 150, HTCLIENT},    {1035, 150, HTCAPTION},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_.hitTest(screenPoint(c.x, c.y)), c.code) << c.x << "," << c.y;

  // An interactive region (page pixels) makes its columns client area; width 0 removes it.
  frame_.setTitleBarInteractiveRegion(100, 0, 200, 30);  // client columns 150..449
  EXPECT_EQ(frame_.hitTest(screenPoint(250, 150)), HTCLIENT);
  EXPECT_EQ(frame_.hitTest(screenPoint(549, 150)), HTCLIENT);
  EXPECT_EQ(frame_.hitTest(screenPoint(550, 150)), HTCAPTION);
  frame_.setTitleBarInteractiveRegion(100, 0, 0, 30);
  EXPECT_EQ(frame_.hitTest(screenPoint(250, 150)), HTCAPTION);
  frame_.setTitleBarMenuOpen(true);
  EXPECT_EQ(frame_.hitTest(screenPoint(600, 150)), HTCLIENT);
  frame_.setTitleBarMenuOpen(false);
  frame_.fullscreen = true;
  EXPECT_EQ(frame_.hitTest(screenPoint(100, 100)), HTCLIENT);
}

TEST_F(WindowFrameTest, MinMaxInfoAndNonClientArea) {
  struct Case {
    float dpi, text;
    RECT work;
    POINT minTrack;
  } cases[] = {
      {1.0f, 1.0f, {0, 0, 1920, 1040}, {900, 600}},
      {1.5f, 1.0f, {0, 0, 1920, 1040}, {1350, 900}},
      {1.5f, 1.25f, {0, 0, 1920, 1040}, {1687, 1040}},  // 1125 lowered to the work height
      {1.0f, 1.0f, {0, 0, 800, 500}, {800, 500}},
  };
  for (const Case& c : cases) {
    platform::VirtualDesktop::clearMonitors();
    platform::VirtualDesktop::addMonitor({0, 0, c.work.right, c.work.bottom + 40}, c.work, 96, true);
    frame_.dpiScale = c.dpi;
    frame_.textScale = c.text;
    MINMAXINFO info{};
    SendMessage(frame_.window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize, c.minTrack) << c.dpi << " " << c.text;
    // Frame thickness 8 at 96 DPI: the maximised window overlaps the work area by it.
    EXPECT_EQ(info.ptMaxPosition, (POINT{-8, -8}));
    EXPECT_EQ(info.ptMaxSize, (POINT{c.work.right + 16, c.work.bottom + 16}));
  }

  NCCALCSIZE_PARAMS params;
  params.rgrc[0] = {-8, -8, 1928, 1048};
  SetWindowLongPtr(frame_.window, GWL_STYLE, GetWindowLongPtr(frame_.window, GWL_STYLE) | WS_MAXIMIZE);
  SendMessage(frame_.window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  EXPECT_EQ(params.rgrc[0], (RECT{0, 0, 1920, 1040}));  // exactly the work area
  EXPECT_TRUE(frame_.frameMaximized);
  // A maximised window is not resized from its borders.
  EXPECT_FALSE(frame_.beginCustomResize(HTRIGHT, screenPoint(1919, 500)));
  SetWindowLongPtr(frame_.window, GWL_STYLE, GetWindowLongPtr(frame_.window, GWL_STYLE) & ~WS_MAXIMIZE);
  params.rgrc[0] = {100, 100, 1300, 900};
  SendMessage(frame_.window, WM_NCCALCSIZE, TRUE, reinterpret_cast<LPARAM>(&params));
  EXPECT_EQ(params.rgrc[0], (RECT{101, 101, 1299, 899}));
  EXPECT_FALSE(frame_.frameMaximized);
}

TEST_F(WindowFrameTest, DragStopsAtMinimumAndWorkAreaAndEscapeRestores) {
  struct Case {
    LRESULT code;
    POINT start, end;
    RECT expected;
  } cases[] = {
      {HTRIGHT, {1299, 500}, {0, 500}, {100, 100, 1000, 900}},      // minimum width 900
      {HTRIGHT, {1299, 500}, {5000, 500}, {100, 100, 1920, 900}},   // work area's right edge
      {HTTOPLEFT, {100, 100}, {-300, -300}, {0, 0, 1300, 900}},     // both edges at the work area
      {HTBOTTOM, {600, 899}, {600, 5000}, {100, 100, 1300, 1040}},  // work area's bottom
      {HTTOP, {600, 100}, {600, 700}, {100, 300, 1300, 900}},       // minimum height 600
      {HTBOTTOMRIGHT, {1299, 899}, {1399, 949}, {100, 100, 1400, 950}},
  };
  for (const Case& c : cases) {
    SetWindowPos(frame_.window, nullptr, 100, 100, 1200, 800, SWP_NOZORDER);
    SetCursorPos(c.start.x, c.start.y);
    ASSERT_TRUE(frame_.beginCustomResize(static_cast<uintptr_t>(c.code), screenPoint(c.start.x, c.start.y)));
    moveCursor(c.end.x, c.end.y);
    SendMessage(frame_.window, WM_LBUTTONUP, 0, 0);
    EXPECT_EQ(windowRect(), c.expected) << c.code;
    EXPECT_FALSE(frame_.resizing);
    EXPECT_EQ(GetCapture(), nullptr);
  }
  EXPECT_EQ(host_.started, 6);
  EXPECT_EQ(host_.dismissed, 6);

  // Esc during a drag puts the window back.
  SetWindowPos(frame_.window, nullptr, 100, 100, 1200, 800, SWP_NOZORDER);
  ASSERT_TRUE(frame_.beginCustomResize(HTRIGHT, screenPoint(1299, 500)));
  moveCursor(1500, 500);
  EXPECT_EQ(windowRect().right, 1501);  // the press was on the last column, 1299
  platform::VirtualDesktop::setKeyState(VK_ESCAPE, true);
  platform::VirtualDesktop::advanceClock(WindowFrame::kResizeTimerPeriodMs);
  platform::VirtualDesktop::pumpMessages();
  platform::VirtualDesktop::setKeyState(VK_ESCAPE, false);
  EXPECT_EQ(windowRect(), (RECT{100, 100, 1300, 900}));
  EXPECT_FALSE(frame_.resizing);

  // Losing the capture to another window ends the drag where it is.
  ASSERT_TRUE(frame_.beginCustomResize(HTBOTTOM, screenPoint(600, 899)));
  moveCursor(600, 950);
  HWND other = CreateWindowEx(0, "TovraFrameTest", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  SetCapture(other);
  EXPECT_FALSE(frame_.resizing);
  EXPECT_EQ(windowRect().bottom, 951);
  // Non-border codes are never taken.
  EXPECT_FALSE(frame_.beginCustomResize(HTCAPTION, screenPoint(600, 120)));
}

// Property: whatever the drags, the window stays inside the work area it started in and never
// becomes smaller than the minimum (or than it was, when it started smaller).
TEST_F(WindowFrameTest, RandomDragsStayInWorkAreaAndAboveMinimum) {
  std::mt19937 rng(20261218);
  struct Setting {
    float dpi;
    RECT bounds, work;
  } settings[] = {
      {1.0f, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
      {1.5f, {0, 0, 2560, 1440}, {0, 40, 2560, 1440}},
      {1.0f, {-1280, 0, 0, 600}, {-1280, 0, 0, 560}},  // smaller than the minimum height
  };
  for (const Setting& s : settings) {
    platform::VirtualDesktop::clearMonitors();
    platform::VirtualDesktop::addMonitor(s.bounds, s.work, 96, true);
    frame_.dpiScale = s.dpi;
    MINMAXINFO info{};
    SendMessage(frame_.window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    const int workW = s.work.right - s.work.left;
    const int workH = s.work.bottom - s.work.top;
    for (int round = 0; round < 60; ++round) {
      int w = std::uniform_int_distribution<int>(std::min(info.ptMinTrackSize.x, workW), workW)(rng);
      int h = std::uniform_int_distribution<int>(std::min(info.ptMinTrackSize.y, workH) / 2, workH)(rng);
      int x = s.work.left + std::uniform_int_distribution<int>(0, workW - w)(rng);
      int y = s.work.top + std::uniform_int_distribution<int>(0, workH - h)(rng);
      SetWindowPos(frame_.window, nullptr, x, y, w, h, SWP_NOZORDER);
      auto code = static_cast<uintptr_t>(std::uniform_int_distribution<int>(HTLEFT, HTBOTTOMRIGHT)(rng));
      POINT start{x + w / 2, y + h / 2};
      SetCursorPos(start.x, start.y);
      ASSERT_TRUE(frame_.beginCustomResize(code, screenPoint(start.x, start.y)));
      for (int step = 0; step < 12; ++step) {
        std::uniform_int_distribution<int> delta(-3000, 3000);
        moveCursor(start.x + delta(rng), start.y + delta(rng));
        RECT r = windowRect();
        ASSERT_GE(r.left, s.work.left);
        ASSERT_GE(r.top, s.work.top);
        ASSERT_LE(r.right, s.work.right);
        ASSERT_LE(r.bottom, s.work.bottom);
        ASSERT_GE(r.right - r.left, std::min<int>(info.ptMinTrackSize.x, w)) << code;
        ASSERT_GE(r.bottom - r.top, std::min<int>(info.ptMinTrackSize.y, h)) << code;
      }
      SendMessage(frame_.window, WM_LBUTTONUP, 0, 0);
    }
  }
}

TEST_F(WindowFrameTest, DpiChangeScalesAndMovesUnlessResizing) {
  RECT suggested{200, 200, 2000, 1400};
  SendMessage(frame_.window, WM_DPICHANGED, (144u << 16) | 144u, reinterpret_cast<LPARAM>(&suggested));
  EXPECT_FLOAT_EQ(frame_.dpiScale, 1.5f);
  EXPECT_FLOAT_EQ(host_.scale, 1.5f);
  EXPECT_EQ(windowRect(), suggested);
  // Unequal axes change nothing.
  SendMessage(frame_.window, WM_DPICHANGED, (96u << 16) | 144u, reinterpret_cast<LPARAM>(&suggested));
  EXPECT_FLOAT_EQ(frame_.dpiScale, 1.5f);
}

}  // namespace
}  // namespace tovra
