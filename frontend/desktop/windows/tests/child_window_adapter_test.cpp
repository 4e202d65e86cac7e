// Windowed views over stand-in Chromium windows that appear late and are recreated: the
// subclassing of the host, widget and input windows, their hit tests against the main window's
// answers, Ctrl + wheel, caption presses, cursor wrap, and the title bar's drop router.

#include "child_window_adapter.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win/src/ole.h"
#include "platform/win/src/system_metrics.h"
#include "platform/win/src/window_system.h"
#include "titlebar_drop_router.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

constexpr LRESULT kTransparent = -1;

// The main window answers its hit test by region: left edge 0-4 HTLEFT, y < 30 HTCAPTION (the
// minimise button at x 300-340), else client.
LRESULT mainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCHITTEST) {
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(window, &p);
    if (p.x < 5) return HTLEFT;
    if (p.y < 30) return p.x >= 300 && p.x < 340 ? 8 /* HTMINBUTTON */ : HTCAPTION;
    return HTCLIENT;
  }
  return DefWindowProc(window, message, wParam, lParam);
}

// Chromium's own procedure: records what reaches it.
std::vector<std::pair<HWND, UINT>>& chromiumSeen() {
  static std::vector<std::pair<HWND, UINT>> seen;
  return seen;
}
LRESULT chromiumProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_MOUSEWHEEL || message == WM_LBUTTONUP || message == WM_NCLBUTTONDOWN)
    chromiumSeen().push_back({window, message});
  return DefWindowProc(window, message, wParam, lParam);
}

// A COM drop target that counts its calls.
class RecordingTarget final : public IDropTarget {
 public:
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // lives on the test's stack
  HRESULT DragEnter(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    calls += "E";
    if (effect) *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragOver(DWORD, POINTL, DWORD* effect) override {
    calls += "O";
    if (effect) *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  HRESULT DragLeave() override {
    calls += "L";
    return S_OK;
  }
  HRESULT Drop(IDataObject*, DWORD, POINTL, DWORD* effect) override {
    calls += "D";
    if (effect) *effect = DROPEFFECT_COPY;
    return S_OK;
  }
  std::string calls;
  ULONG refs = 1;
};

// Data offering a set of clipboard formats.
class FormatData final : public IDataObject {
 public:
  explicit FormatData(std::vector<CLIPFORMAT> formats) : formats_(std::move(formats)) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC* format) override {
    for (CLIPFORMAT f : formats_)
      if (f == format->cfFormat && format->tymed == TYMED_HGLOBAL) return S_OK;
    return S_FALSE;
  }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
  HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
  ULONG refs = 1;

 private:
  std::vector<CLIPFORMAT> formats_;
};

class FakeView : public ChildWindowOwner {
 public:
  HWND viewWindow() const override { return view; }
  bool overlay() const override { return isOverlay; }
  // The title band is the top 46 pixels; below it the page passes through.
  bool isPassThrough(POINT client) const override { return isOverlay && client.y >= 46; }
  ActiveTab activeTab() const override { return tab; }
  IDropTarget* ownDropTarget() override { return &ownTarget; }
  IDropTarget* chromiumDropTarget() const override {
    return adapter ? adapter->chromiumDropTarget() : nullptr;
  }
  bool offscreen() const override { return false; }
  bool hasBrowser() const override { return true; }
  HWND browserHostWindow() const override { return host; }
  HWND parentWindow() const override { return parent; }
  bool isTitlebar() const override { return titlebar; }
  bool blockCtrlWheel() const override { return blockWheel; }
  bool hasCanvasRect() const override { return canvasRect; }
  bool cursorWrap() const override { return wrap; }
  bool isInInteractiveRect(POINT client) const override {
    return client.x >= 100 && client.x < 200 && client.y < 46;
  }
  void dismissTitlebarMenus() override { ++dismissals; }
  void focusActiveTabContent() override { ++focused; }

  HWND view = nullptr, host = nullptr, parent = nullptr;
  bool isOverlay = false, titlebar = false, blockWheel = false, canvasRect = false, wrap = false;
  ActiveTab tab;
  RecordingTarget ownTarget;
  ChildWindowAdapter* adapter = nullptr;
  int dismissals = 0, focused = 0;
};

class ChildWindowAdapterTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    main_ =
        testing::resetDesktopWithWindow("MainStandIn", mainProc, WS_POPUP | WS_VISIBLE, {100, 100, 900, 700});
    registerClass("ViewStandIn", DefWindowProc);
    for (const char* name :
         {"Chrome_WidgetWin_1", "Chrome_RenderWidgetHostHWND", "Intermediate D3D Window", "CefHost"})
      registerClass(name, chromiumProc);
    view_.view = child("ViewStandIn", main_, {0, 0, 800, 600});
    view_.host = child("CefHost", view_.view, {0, 0, 800, 600});
    view_.parent = main_;
    chromiumSeen().clear();
  }
  static void registerClass(const char* name, WNDPROC proc) {
    WNDCLASS wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
  }
  static HWND child(const char* className, HWND parent, RECT r) {
    return CreateWindowEx(0, className, "", WS_CHILD | WS_VISIBLE, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, parent, nullptr);
  }
  static void tick() {
    platform::VirtualDesktop::advanceClock(ChildWindowAdapter::kAdaptationPeriodMs);
    platform::VirtualDesktop::pumpMessages();
  }
  // Chromium's windows, made when the test says so.
  void buildChromium(bool withInput = true) {
    widget_ = child("Chrome_WidgetWin_1", view_.host, {0, 0, 800, 600});
    intermediate_ = child("Intermediate D3D Window", widget_, {0, 0, 800, 600});
    if (withInput) input_ = child("Chrome_RenderWidgetHostHWND", widget_, {0, 0, 800, 600});
  }
  // lParam of a screen point given in main-window client pixels.
  LPARAM screenAt(int x, int y) const {
    POINT p{x, y};
    ClientToScreen(main_, &p);
    return MAKELPARAM(p.x, p.y);
  }

  HWND main_ = nullptr, widget_ = nullptr, input_ = nullptr, intermediate_ = nullptr;
  FakeView view_;
};

TEST_F(ChildWindowAdapterTest, LateChromiumWindowsAreSubclassedOnTheTimer) {
  ChildWindowAdapter adapter(view_);
  adapter.subclassHostWindow(view_.host);
  EXPECT_EQ(adapter.adaptationAttempts(), 1);
  tick();
  EXPECT_EQ(adapter.adaptationAttempts(), 2);
  buildChromium(false);
  tick();
  EXPECT_EQ(adapter.widgetWindow(), widget_);
  EXPECT_EQ(adapter.inputWindow(), nullptr);
  EXPECT_FALSE(IsWindowEnabled(intermediate_));
  input_ = child("Chrome_RenderWidgetHostHWND", widget_, {0, 0, 800, 600});
  tick();
  EXPECT_EQ(adapter.inputWindow(), input_);
  EXPECT_EQ(adapter.adaptationAttempts(), 0);
  EXPECT_EQ(logLines("TovraWebView: subclassed input hwnd=").size(), 1u);
  EXPECT_NE(logLines(" (content)").size(), 0u);

  // Chromium recreates its input window: the adapter starts again and finds the new one.
  DestroyWindow(input_);
  EXPECT_EQ(adapter.inputWindow(), nullptr);
  input_ = child("Chrome_RenderWidgetHostHWND", widget_, {0, 0, 800, 600});
  tick();
  EXPECT_EQ(adapter.inputWindow(), input_);
  EXPECT_EQ(GetProp(input_, ChildWindowAdapter::kOwnerProperty), &adapter);

  adapter.detachChildWindows();
  EXPECT_EQ(GetProp(input_, ChildWindowAdapter::kOwnerProperty), nullptr);
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtr(input_, GWLP_WNDPROC)), &chromiumProc);
}

TEST_F(ChildWindowAdapterTest, AdaptationTimesOutAfterFortyRunsAndWarnsAgainLater) {
  ChildWindowAdapter adapter(view_);
  adapter.subclassHostWindow(view_.host);  // run 1
  for (int i = 0; i < 38; ++i) tick();     // runs 2 to 39
  EXPECT_TRUE(logLines("input adaptation timed out").empty());
  tick();  // run 40
  ASSERT_EQ(logLines("TovraWebView: windowed content input adaptation timed out").size(), 1u);
  tick();  // the timer stopped
  EXPECT_EQ(adapter.adaptationAttempts(), 40);
  adapter.adaptChildWindows();  // a later trigger fails again and warns at once
  EXPECT_EQ(logLines("input adaptation timed out").size(), 2u);
}

TEST_F(ChildWindowAdapterTest, HitTestsFollowTheMainWindow) {
  ChildWindowAdapter adapter(view_);
  buildChromium();
  adapter.subclassHostWindow(view_.host);
  ASSERT_EQ(adapter.inputWindow(), input_);
  struct Case {
    int x, y;
    bool overlay;
    LRESULT host, child;
  };
  const Case cases[] = {
      {2, 300, false, kTransparent, kTransparent},  // main window's left border: it resizes
      {50, 10, false, kTransparent, HTCAPTION},     // caption
      {310, 10, false, kTransparent, HTCLIENT},     // caption button
      {400, 300, false, HTCLIENT, HTCLIENT},        // page
      {150, 10, true, HTCLIENT, HTCLIENT},          // title bar's interactive part
      {400, 45, true, HTCLIENT, HTCLIENT},          // 45 below the top: the main window decides
      {400, 46, true, kTransparent, kTransparent},  // pass-through region
      {50, 10, true, kTransparent, HTCAPTION},      // title band outside the interactive part
  };
  for (const Case& c : cases) {
    view_.isOverlay = c.overlay;
    const LPARAM at = screenAt(c.x, c.y);
    EXPECT_EQ(SendMessage(view_.host, WM_NCHITTEST, 0, at), c.host) << c.x << "," << c.y;
    EXPECT_EQ(SendMessage(input_, WM_NCHITTEST, 0, at), c.child) << c.x << "," << c.y;
    EXPECT_EQ(SendMessage(widget_, WM_NCHITTEST, 0, at), c.child) << c.x << "," << c.y;
  }
}

TEST_F(ChildWindowAdapterTest, CtrlWheelCaptionPressesAndReleasedTitlebarClicks) {
  ChildWindowAdapter adapter(view_);
  view_.adapter = &adapter;
  buildChromium();
  adapter.subclassHostWindow(view_.host);
  struct Case {
    bool block, canvas;
    WPARAM keys;
    bool reaches;
  };
  const Case cases[] = {{false, false, MK_CONTROL, false},
                        {false, true, MK_CONTROL, true},
                        {true, true, MK_CONTROL, false},
                        {false, false, 0, true}};
  for (const Case& c : cases) {
    view_.blockWheel = c.block;
    view_.canvasRect = c.canvas;
    for (HWND window : {view_.host, input_}) {
      chromiumSeen().clear();
      SendMessage(window, WM_MOUSEWHEEL, c.keys, 0);
      EXPECT_EQ(chromiumSeen().size(), c.reaches ? 1u : 0u) << c.block << c.canvas << c.keys;
    }
  }
  // A caption press on a child goes to the main window.
  chromiumSeen().clear();
  EXPECT_EQ(SendMessage(input_, WM_NCLBUTTONDOWN, HTCAPTION, screenAt(50, 10)), 0);
  EXPECT_TRUE(chromiumSeen().empty());
  EXPECT_GE(platform::VirtualDesktop::queuedMessageCount(), 1u);
  platform::VirtualDesktop::pumpMessages();
  // A content page's click closes the title bar's menus; in the title bar, a tab press moves
  // focus into the page on release.
  SendMessage(input_, WM_LBUTTONDOWN, 0, 0);
  EXPECT_EQ(view_.dismissals, 1);
  view_.isOverlay = true;
  SendMessage(input_, WM_LBUTTONDOWN, 0, 0);
  EXPECT_TRUE(adapter.titlebarButtonDown());
  adapter.setFocusContentOnRelease(true);
  SendMessage(input_, WM_LBUTTONUP, 0, 0);
  EXPECT_FALSE(adapter.titlebarButtonDown());
  EXPECT_EQ(view_.focused, 1);
  EXPECT_EQ(view_.dismissals, 1);
}

TEST_F(ChildWindowAdapterTest, CursorWrapReentersTwoPixelsInside) {
  ChildWindowAdapter adapter(view_);
  buildChromium();
  adapter.subclassHostWindow(view_.host);
  view_.wrap = true;
  SetCapture(input_);
  RECT client;
  GetClientRect(input_, &client);
  POINT origin{0, 0};
  ClientToScreen(input_, &origin);
  struct Case {
    POINT cursor, expected;
  };
  const auto left = origin.x + 2, right = origin.x + client.right - 2;
  const auto top = origin.y + 2, bottom = origin.y + client.bottom - 2;
  const Case cases[] = {{{right + 5, top + 50}, {left + 1, top + 50}},
                        {{left, top + 50}, {right - 1, top + 50}},
                        {{left + 40, bottom}, {left + 40, top + 1}},
                        {{left + 40, top + 40}, {left + 40, top + 40}}};
  for (const Case& c : cases) {
    SetCursorPos(c.cursor.x, c.cursor.y);
    SendMessage(input_, WM_MOUSEMOVE, 0, 0);
    POINT now;
    GetCursorPos(&now);
    EXPECT_EQ(now.x, c.expected.x);
    EXPECT_EQ(now.y, c.expected.y);
  }
  ReleaseCapture();
}

TEST_F(ChildWindowAdapterTest, TitlebarDropRouterRoutesByRegionAndRefusesFilesInTheBand) {
  // Chromium's targets: the title-bar page's on its widget, the windowed tab's on the tab's widget.
  RecordingTarget pageTarget, tabTarget;
  buildChromium();
  SetProp(widget_, "OleDropTargetInterface", static_cast<IDropTarget*>(&pageTarget));
  RegisterDragDrop(widget_, &pageTarget);
  HWND tabHost = child("CefHost", main_, {0, 0, 800, 600});
  HWND tabWidget = child("Chrome_WidgetWin_1", tabHost, {0, 0, 800, 600});
  SetProp(tabWidget, "OleDropTargetInterface", static_cast<IDropTarget*>(&tabTarget));

  view_.titlebar = true;
  view_.isOverlay = true;
  view_.tab = {true, false, tabHost};
  ChildWindowAdapter adapter(view_);
  view_.adapter = &adapter;
  adapter.subclassHostWindow(view_.host);
  ASSERT_NE(adapter.dropRouter(), nullptr);
  EXPECT_EQ(adapter.chromiumDropTarget(), &pageTarget);
  EXPECT_EQ(logLines("TovraWebView: titlebar drop router installed").size(), 1u);
  TitlebarDropRouter* router = adapter.dropRouter();

  auto at = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(view_.view, &p);
    return p;
  };
  const CLIPFORMAT fileGroup = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(u"FileGroupDescriptorW"));
  struct Case {
    std::vector<CLIPFORMAT> formats;
    std::string page, tab;  // calls each target sees over band, pass-through, band, drop in band
  };
  const Case cases[] = {
      {{CF_HDROP}, "", "EOL"}, {{fileGroup}, "", "EOL"}, {{1 /* CF_TEXT */}, "ELEOD", "EOL"}};
  for (const Case& c : cases) {
    pageTarget.calls.clear();
    tabTarget.calls.clear();
    FormatData data(c.formats);
    DWORD effect = DROPEFFECT_COPY;
    router->DragEnter(&data, 0, at(50, 10), &effect);
    const DWORD bandEffect = effect;
    router->DragOver(0, at(50, 300), &effect);
    router->DragOver(0, at(50, 10), &effect);
    router->Drop(&data, 0, at(50, 10), &effect);
    EXPECT_EQ(pageTarget.calls, c.page);
    EXPECT_EQ(tabTarget.calls, c.tab);
    EXPECT_EQ(bandEffect, c.page.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY);
    EXPECT_EQ(data.refs, 1u);  // the router let go of the data
  }
  // Over an off-screen tab the pass-through region goes to the view's own drop target.
  view_.tab = {true, true, nullptr};
  FormatData text({1});
  DWORD effect = 0;
  router->DragEnter(&text, 0, at(50, 300), &effect);
  EXPECT_EQ(view_.ownTarget.calls, "E");
  // Detached mid-drag: the router lives until the drag ends and routes nothing more.
  router->AddRef();
  adapter.detachChildWindows();
  EXPECT_EQ(view_.ownTarget.calls, "EL");
  EXPECT_TRUE(router->dragging());
  router->DragOver(0, at(50, 300), &effect);
  EXPECT_EQ(effect, DROPEFFECT_NONE);
  router->DragLeave();
  router->Release();
}

}  // namespace
}  // namespace tovra
