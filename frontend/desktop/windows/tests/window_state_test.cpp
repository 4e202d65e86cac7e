#include "window_state.h"

#include <gtest/gtest.h>

#include "windows_test_support.h"

namespace tovra {
namespace {

std::string stateText(const char* version, int show, int l, int t, int r, int b) {
  return std::string(version) + "\r\nshowCmd=" + std::to_string(show) + "\r\nleft=" + std::to_string(l) +
         "\r\ntop=" + std::to_string(t) + "\r\nright=" + std::to_string(r) +
         "\r\nbottom=" + std::to_string(b) + "\r\n";
}

TEST(WindowStateTest, FileIsSixCrLfLinesAndReadsBack) {
  test::ScopedAppData appData;
  std::string path = windowStatePath();
  ASSERT_FALSE(path.empty());
  saveWindowState(WindowPlacement{kShowMaximized, RECT{100, 50, 900, 650}}, path);
  EXPECT_EQ(test::readFile(path),
            "version=1\r\nshowCmd=3\r\nleft=100\r\ntop=50\r\nright=900\r\nbottom=650\r\n");
  SavedWindowState state = loadWindowState(path);
  ASSERT_TRUE(state.valid);
  EXPECT_EQ(state.placement.showCmd, kShowMaximized);
  EXPECT_EQ(state.placement.normalPosition, (RECT{100, 50, 900, 650}));
  InitialPlacement placement = initialPlacement(state);
  EXPECT_EQ(placement.showKind, WindowShowKind::kMaximized);
  EXPECT_FALSE(placement.topmost);
  EXPECT_FALSE(placement.startHidden);
}

TEST(WindowStateTest, Validation) {
  test::ScopedAppData appData;  // one monitor 1920x1080, work area 1920x1040
  struct Case {
    std::string text;
    bool valid;
    uint32_t showCmd;
    RECT rect;
  };
  const Case cases[] = {
      {stateText("version=1", 1, 0, 0, 400, 300), true, kShowNormal, {0, 0, 400, 300}},
      {stateText("version=1", 1, 0, 0, 399, 600), false, 0, {}},
      {stateText("version=1", 1, 0, 0, 600, 299), false, 0, {}},
      {stateText("version=2", 1, 0, 0, 800, 600), false, 0, {}},
      {stateText("", 1, 0, 0, 800, 600), false, 0, {}},
      // Minimised comes back normal; other show commands too.
      {stateText("version=1", 2, 10, 10, 810, 610), true, kShowNormal, {10, 10, 810, 610}},
      {stateText("version=1", 7, 10, 10, 810, 610), true, kShowNormal, {10, 10, 810, 610}},
      // Centre on no monitor.
      {stateText("version=1", 1, 3000, 0, 3800, 600), false, 0, {}},
      // Larger than the work area: shrunk; sticking out on the right: moved left.
      {stateText("version=1", 1, -100, -100, 2500, 1500), true, kShowNormal, {0, 0, 1920, 1040}},
      {stateText("version=1", 1, 1500, 100, 2300, 700), true, kShowNormal, {1120, 100, 1920, 700}},
      // Keys in another order with blank lines, and the last occurrence wins.
      {"bottom=600\r\n\r\nright=800\nleft=0\n\ntop=0\nshowCmd=3\nversion=1\nleft=5 trailing\n",
       true,
       kShowMaximized,
       {5, 0, 800, 600}},
      {"garbage\nversion=x\n", false, 0, {}},
      {stateText("version=1", 1, 0, 0, 2147483647, 600), false, 0, {}},
  };
  for (const Case& c : cases) {
    SavedWindowState state = parseWindowState(c.text);
    EXPECT_EQ(state.valid, c.valid) << c.text;
    if (!c.valid || !state.valid) continue;
    EXPECT_EQ(state.placement.showCmd, c.showCmd) << c.text;
    EXPECT_EQ(state.placement.normalPosition, c.rect) << c.text;
  }
  EXPECT_FALSE(loadWindowState(appData.dir() + "/missing.txt").valid);
}

TEST(WindowStateTest, DefaultPlacementTable) {
  test::ScopedAppData appData;
  struct Case {
    RECT work;
    RECT expected;
  };
  const Case cases[] = {
      {{0, 0, 1920, 1040}, {144, 78, 144 + 1632, 78 + 884}},
      {{0, 0, 3840, 2100}, {640, 330, 640 + 2560, 330 + 1440}},
      {{-1920, 40, 0, 1120}, {-1920 + 144, 40 + 81, -1920 + 144 + 1632, 40 + 81 + 918}},
  };
  for (const Case& c : cases) {
    platform::VirtualDesktop::clearMonitors();
    platform::VirtualDesktop::addMonitor(c.work, c.work, 96, true);
    InitialPlacement placement = initialPlacement(SavedWindowState{});
    EXPECT_EQ(placement.rect, c.expected);
    EXPECT_EQ(placement.showKind, WindowShowKind::kNormal);
  }
}

TEST(WindowStateTest, ClampProperty) {
  test::ScopedAppData appData;
  RECT work{0, 0, 1920, 1040};
  uint32_t seed = 12345;
  auto next = [&seed](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  for (int i = 0; i < 500; ++i) {
    int left = next(6000) - 3000;
    int top = next(4000) - 2000;
    RECT r{left, top, left + 1 + next(4000), top + 1 + next(3000)};
    RECT c = clampRectToWorkArea(r);
    EXPECT_GE(c.left, work.left);
    EXPECT_GE(c.top, work.top);
    EXPECT_LE(c.right, work.right);
    EXPECT_LE(c.bottom, work.bottom);
    EXPECT_EQ(c.right - c.left, std::min(r.right - r.left, 1920));
    EXPECT_EQ(c.bottom - c.top, std::min(r.bottom - r.top, 1040));
  }
}

}  // namespace
}  // namespace tovra
