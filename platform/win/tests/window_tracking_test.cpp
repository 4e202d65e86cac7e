// Input bookkeeping of the window layer that views rely on: message times, leave tracking, the
// class cursor, and the double-click and wheel settings.

#include <gtest/gtest.h>

#include <vector>

#include "platform/win/src/window_system.h"

using platform::VirtualDesktop;

namespace {

std::vector<std::pair<HWND, UINT>> seen;

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEMOVE || message == WM_MOUSELEAVE || message == WM_LBUTTONDOWN)
    seen.emplace_back(window, message);
  return DefWindowProc(window, message, wParam, lParam);
}

class WindowTrackingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualDesktop::reset();
    seen.clear();
    WNDCLASS cls;
    cls.lpfnWndProc = recordingProc;
    cls.hCursor = IDC_IBEAM;
    cls.lpszClassName = "Tracked";
    ASSERT_NE(RegisterClass(&cls), 0u);
    top_ = CreateWindowEx(0, "Tracked", "", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr);
    left_ = CreateWindowEx(0, "Tracked", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 100, top_, nullptr);
  }
  void TearDown() override { VirtualDesktop::reset(); }
  HWND top_ = nullptr;
  HWND left_ = nullptr;
};

TEST_F(WindowTrackingTest, MessageTimeIsThePostingTimeOfTheLastMessageTaken) {
  VirtualDesktop::advanceClock(40);
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {10, 10});
  VirtualDesktop::advanceClock(25);
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {11, 10});
  MSG msg;
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageTime(), 40u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(GetMessageTime(), 40u);
  ASSERT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(GetMessageTime(), 65u);
}

TEST_F(WindowTrackingTest, LeaveIsReportedOnceWhenInputGoesElsewhere) {
  TRACKMOUSEEVENT track;
  track.dwFlags = TME_LEAVE;
  track.hwndTrack = left_;
  EXPECT_FALSE(TrackMouseEvent(nullptr));
  ASSERT_TRUE(TrackMouseEvent(&track));
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {10, 10});  // still inside: nothing
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {70, 10});  // the top-level's own area
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {80, 10});
  VirtualDesktop::pumpMessages();
  const std::vector<std::pair<HWND, UINT>> expected{
      {left_, WM_MOUSEMOVE}, {left_, WM_MOUSELEAVE}, {top_, WM_MOUSEMOVE}, {top_, WM_MOUSEMOVE}};
  EXPECT_EQ(seen, expected);
  // While a window holds the capture, leaving reports nothing.
  seen.clear();
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {10, 10});
  ASSERT_TRUE(TrackMouseEvent(&track));
  SetCapture(left_);
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {70, 10});
  VirtualDesktop::pumpMessages();
  EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{{left_, WM_MOUSEMOVE}, {left_, WM_MOUSEMOVE}}));
  ReleaseCapture();
  // Cancelled tracking reports nothing.
  seen.clear();
  track.dwFlags = TME_LEAVE | TME_CANCEL;
  ASSERT_TRUE(TrackMouseEvent(&track));
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, {80, 10});
  VirtualDesktop::pumpMessages();
  EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{{top_, WM_MOUSEMOVE}}));
}

TEST_F(WindowTrackingTest, ClassCursorIsSharedByTheClassAndSettingsHaveWindowsDefaults) {
  EXPECT_EQ(GetClassLongPtr(left_, GCLP_HCURSOR), IDC_IBEAM);
  EXPECT_EQ(SetClassLongPtr(left_, GCLP_HCURSOR, static_cast<LONG_PTR>(IDC_HAND)), IDC_IBEAM);
  EXPECT_EQ(GetClassLongPtr(top_, GCLP_HCURSOR), IDC_HAND);
  HWND later = CreateWindowEx(0, "Tracked", "", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr);
  EXPECT_EQ(GetClassLongPtr(later, GCLP_HCURSOR), IDC_HAND);
  EXPECT_EQ(GetClassLongPtr(nullptr, GCLP_HCURSOR), 0u);

  EXPECT_EQ(GetSystemMetrics(SM_CXDOUBLECLK), 4);
  EXPECT_EQ(GetSystemMetrics(SM_CYDOUBLECLK), 4);
  EXPECT_EQ(GetDoubleClickTime(), 500u);
  UINT lines = 0;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);
  ASSERT_TRUE(SystemParametersInfo(SPI_SETWHEELSCROLLLINES, WHEEL_PAGESCROLL, nullptr, 0));
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, WHEEL_PAGESCROLL);
  EXPECT_FALSE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, nullptr, 0));
  VirtualDesktop::reset();
  ASSERT_TRUE(SystemParametersInfo(SPI_GETWHEELSCROLLLINES, 0, &lines, 0));
  EXPECT_EQ(lines, 3u);
}

}  // namespace
