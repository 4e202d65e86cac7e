// The off-screen title bar's input over the tab below it: the hit test's one mouse-leave per
// crossing, forwarding of presses, moves and wheel turns to an off-screen tab, Ctrl + wheel over
// the canvas, caption presses, and drags handed to the tab.

#include "offscreen_titlebar_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cef_fakes.h"
#include "platform/cef/src/cef_drag_data.h"
#include "platform/win/src/system_metrics.h"
#include "platform/win/src/window_system.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

constexpr LRESULT kTransparent = -1;

struct HostCall {
  std::string kind;  // "move", "leave" or "wheel"
  int x, y, dx, dy;
};

class RecordingHost : public CefBrowserHost {
 public:
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void CloseBrowser(bool) override {}
  bool IsWindowRenderingDisabled() override { return true; }
  void SendMouseMoveEvent(const CefMouseEvent& e, bool leave) override {
    calls.push_back({leave ? "leave" : "move", e.x, e.y, 0, 0});
  }
  void SendMouseWheelEvent(const CefMouseEvent& e, int dx, int dy) override {
    calls.push_back({"wheel", e.x, e.y, dx, dy});
  }
  std::vector<HostCall> calls;
};

class HostBrowser : public testing::FakeBrowser {
 public:
  explicit HostBrowser(CefRefPtr<RecordingHost> host) : FakeBrowser(1), host_(host) {}
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }

 private:
  CefRefPtr<RecordingHost> host_;
};

class FakeView : public TitlebarInputView {
 public:
  FakeView() : host(new RecordingHost()), cefBrowser(new HostBrowser(host)) {}
  HWND viewWindow() const override { return window; }
  HWND parentWindow() const override { return parent; }
  bool offscreen() const override { return isOffscreen; }
  bool overlay() const override { return isOverlay; }
  bool blockCtrlWheel() const override { return false; }
  bool hasCanvasRect() const override { return true; }
  RECT canvasRect() const override { return canvas; }
  float canvasScale() const override { return scale; }
  float effectiveScale() const override { return 1.5f; }
  float deviceScaleFactor() const override { return dsf; }
  CefRefPtr<CefBrowser> browser() const override { return cefBrowser; }
  bool isPassThrough(POINT p) const override { return isOverlay && p.y >= 46; }
  bool isInInteractiveRect(POINT p) const override { return p.x >= 100 && p.x < 200 && p.y < 46; }
  TitlebarInputView* activeTabView() override { return tab; }
  bool isTabView(TitlebarInputView* view) override { return view == tab; }
  void dismissTitlebarMenus() override { ++dismissals; }
  bool baseWindowProc(UINT message, WPARAM, LPARAM) override {
    base.push_back(message);
    return true;
  }
  DragOperationsMask onDragEnter(CefRefPtr<CefDragData>, CefMouseEvent e, DragOperationsMask) override {
    drags += "E" + std::to_string(e.x) + "," + std::to_string(e.y);
    return DRAG_OPERATION_COPY;
  }
  DragOperationsMask onDragOver(CefMouseEvent, DragOperationsMask) override {
    drags += "O";
    return DRAG_OPERATION_COPY;
  }
  void onDragLeave() override { drags += "L"; }
  DragOperationsMask onDrop(CefMouseEvent, DragOperationsMask) override {
    drags += "D";
    return DRAG_OPERATION_COPY;
  }

  HWND window = nullptr, parent = nullptr;
  bool isOffscreen = true, isOverlay = false;
  RECT canvas{0, 0, 0, 0};
  float scale = 0, dsf = 1;
  TitlebarInputView* tab = nullptr;
  CefRefPtr<RecordingHost> host;
  CefRefPtr<CefBrowser> cefBrowser;
  std::vector<UINT> base;
  std::string drags;
  int dismissals = 0;
};

// Main window: y < 30 is the caption, the rest client.
LRESULT mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCHITTEST) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &p);
    return p.x < 5 ? HTLEFT : p.y < 30 ? HTCAPTION : HTCLIENT;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

std::vector<MSG>& posted() {
  static std::vector<MSG> messages;
  return messages;
}
LRESULT tabProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN || message == WM_MOUSELEAVE)
    posted().push_back({window, message, wParam, lParam});
  return DefWindowProc(window, message, wParam, lParam);
}

class OffscreenTitlebarInputTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    main_ =
        testing::resetDesktopWithWindow("MainStandIn", mainProc, WS_POPUP | WS_VISIBLE, {100, 100, 900, 700});
    WNDCLASS wc{};
    wc.lpfnWndProc = tabProc;
    wc.lpszClassName = "ViewStandIn";
    RegisterClass(&wc);
    titlebar_.window =
        CreateWindowEx(0, "ViewStandIn", "", WS_CHILD | WS_VISIBLE, 0, 0, 800, 300, main_, nullptr);
    tab_.window =
        CreateWindowEx(0, "ViewStandIn", "", WS_CHILD | WS_VISIBLE, 0, 10, 800, 590, main_, nullptr);
    titlebar_.parent = tab_.parent = main_;
    titlebar_.isOverlay = true;
    titlebar_.tab = &tab_;
    posted().clear();
  }
  LPARAM screenAt(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(titlebar_.window, &p);
    return MAKELPARAM(p.x, p.y);
  }

  HWND main_ = nullptr;
  FakeView titlebar_, tab_;
};

TEST_F(OffscreenTitlebarInputTest, HitTestOverAWindowedTabSendsOneLeavePerCrossing) {
  OffscreenTitlebarInput input(titlebar_);
  tab_.isOffscreen = false;
  struct Step {
    int x, y;
    LRESULT answer;
    size_t leaves;  // mouse-leaves the title bar's browser has had so far
  };
  const Step steps[] = {{50, 100, kTransparent, 1}, {60, 120, kTransparent, 1}, {150, 10, HTCLIENT, 1},
                        {50, 10, kTransparent, 1},  {50, 100, kTransparent, 2}, {2, 20, kTransparent, 2}};
  for (const Step& s : steps) {
    EXPECT_EQ(input.hitTestNonClient(0, screenAt(s.x, s.y)), s.answer) << s.x << "," << s.y;
    EXPECT_EQ(titlebar_.host->calls.size(), s.leaves);
  }
  ASSERT_FALSE(titlebar_.host->calls.empty());
  EXPECT_EQ(titlebar_.host->calls[0].kind, "leave");
  tab_.isOffscreen = true;  // over an off-screen tab the input stays and is forwarded
  EXPECT_EQ(input.hitTestNonClient(0, screenAt(50, 100)), HTCLIENT);
}

TEST_F(OffscreenTitlebarInputTest, PassThroughInputIsForwardedToAnOffscreenTab) {
  OffscreenTitlebarInput input(titlebar_);
  tab_.dsf = 2.0f;
  // A press in the pass-through region: menus dismissed, posted to the tab at its own position.
  EXPECT_TRUE(input.windowProc(WM_LBUTTONDOWN, 0, MAKELPARAM(40, 110)));
  EXPECT_EQ(titlebar_.dismissals, 1);
  platform::VirtualDesktop::pumpMessages();
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0].hwnd, tab_.window);
  EXPECT_EQ(GET_X_LPARAM(posted()[0].lParam), 40);
  EXPECT_EQ(GET_Y_LPARAM(posted()[0].lParam), 100);
  // A move: the title bar's browser is told the mouse left, the tab gets the move in its DIPs.
  EXPECT_TRUE(input.windowProc(WM_MOUSEMOVE, 0, MAKELPARAM(41, 111)));
  EXPECT_TRUE(input.passThroughHover());
  ASSERT_EQ(titlebar_.host->calls.size(), 1u);
  EXPECT_EQ(titlebar_.host->calls[0].kind, "leave");
  ASSERT_EQ(tab_.host->calls.size(), 1u);
  EXPECT_EQ(tab_.host->calls[0].kind, "move");
  EXPECT_EQ(tab_.host->calls[0].x, 20);
  EXPECT_EQ(tab_.host->calls[0].y, 50);
  // Shift + wheel scrolls the tab horizontally.
  input.windowProc(WM_MOUSEWHEEL, static_cast<WPARAM>(MK_SHIFT | (120 << 16)), screenAt(41, 111));
  ASSERT_EQ(tab_.host->calls.size(), 2u);
  EXPECT_EQ(tab_.host->calls[1].dx, 120);
  EXPECT_EQ(tab_.host->calls[1].dy, 0);
  // Back into the band: the tab's window is told the mouse left; the title bar handles the move.
  EXPECT_TRUE(input.windowProc(WM_MOUSEMOVE, 0, MAKELPARAM(150, 10)));
  EXPECT_FALSE(input.passThroughHover());
  platform::VirtualDesktop::pumpMessages();
  EXPECT_EQ(posted().back().message, static_cast<UINT>(WM_MOUSELEAVE));
  EXPECT_EQ(titlebar_.base.back(), static_cast<UINT>(WM_MOUSEMOVE));
  // A press that began in the title bar keeps its capture there.
  SetCapture(titlebar_.window);
  input.windowProc(WM_MOUSEMOVE, 0, MAKELPARAM(41, 200));
  EXPECT_EQ(tab_.host->calls.size(), 2u);
  ReleaseCapture();
  // A press on the band outside the interactive part is a caption press of the main window.
  const size_t baseCalls = titlebar_.base.size();
  EXPECT_TRUE(input.windowProc(WM_LBUTTONDOWN, 0, MAKELPARAM(50, 10)));
  EXPECT_EQ(titlebar_.base.size(), baseCalls);
}

TEST_F(OffscreenTitlebarInputTest, CtrlWheelReachesOnlyTheCanvas) {
  titlebar_.isOverlay = false;
  OffscreenTitlebarInput input(titlebar_);
  struct Case {
    float canvasScale;
    RECT canvas;
    bool reaches;
  };
  // Client point (201, 101): scale 2 tests (100, 50); scale 0 uses the effective scale 1.5: (134, 67).
  const Case cases[] = {{2, {0, 0, 100, 50}, false},
                        {2, {0, 0, 101, 51}, true},
                        {0, {0, 0, 134, 67}, false},
                        {0, {0, 0, 135, 68}, true}};
  for (const Case& c : cases) {
    titlebar_.scale = c.canvasScale;
    titlebar_.canvas = c.canvas;
    titlebar_.base.clear();
    EXPECT_TRUE(
        input.windowProc(WM_MOUSEWHEEL, static_cast<WPARAM>(MK_CONTROL | (120 << 16)), screenAt(201, 101)));
    EXPECT_EQ(titlebar_.base.size(), c.reaches ? 1u : 0u) << c.canvas.right;
  }
}

TEST_F(OffscreenTitlebarInputTest, DragsInThePassThroughRegionGoToTheTab) {
  OffscreenTitlebarInput input(titlebar_);
  CefRefPtr<CefDragData> data = CefDragData::Create();
  const auto all = DRAG_OPERATION_EVERY;
  EXPECT_EQ(input.onDragEnter(data, {50, 10, 0}, all), DRAG_OPERATION_NONE);  // the band
  EXPECT_EQ(input.onDragOver({50, 10, 0}, all), DRAG_OPERATION_NONE);
  EXPECT_EQ(tab_.drags, "");
  EXPECT_EQ(input.onDragOver({50, 100, 0}, all), DRAG_OPERATION_COPY);  // entered on the way
  EXPECT_EQ(tab_.drags, "E50,90O");
  EXPECT_EQ(input.onDragOver({50, 10, 0}, all), DRAG_OPERATION_NONE);
  EXPECT_EQ(tab_.drags, "E50,90OL");
  input.onDragOver({60, 100, 0}, all);
  EXPECT_EQ(input.onDrop({60, 100, 0}, all), DRAG_OPERATION_COPY);
  EXPECT_EQ(tab_.drags, "E50,90OLE60,90OD");
  input.onDragLeave();  // nothing left to leave
  EXPECT_EQ(tab_.drags, "E50,90OLE60,90OD");
}

}  // namespace
}  // namespace tovra
