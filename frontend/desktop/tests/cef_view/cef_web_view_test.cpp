// Off-screen web views over the in-process browser: pages painted through the render handler
// and composed into the top-level window's frame, and the view window's input forwarded to the
// browser with the Windows values.

#include "cef_view/view/win/cef_web_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cef_view/client/cef_view_client.h"
#include "cef_view/utils/win/window_utils.h"
#include "platform/cef/src/in_process_host.h"
#include "platform/cef/src/offscreen_browser_host.h"
#include "platform/win/src/frame_sink.h"
#include "platform/win/src/gles_device.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

using platform::VirtualDesktop;

// A delegate that passes the view's callbacks on and answers everything else with the CEF
// defaults.
class ForwardingDelegate : public CefViewClientDelegateInterface {
 public:
  explicit ForwardingDelegate(CefWebView* view) : view_(view) {}
  void detachView() override { view_ = nullptr; }
  bool onProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                CefRefPtr<CefProcessMessage>) override {
    return false;
  }
  void onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) override {
    if (view_) view_->onFocusedNodeChanged(message);
  }
  void onBeforeContextMenu(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                           CefRefPtr<CefMenuModel>) override {}
  bool onContextMenuCommand(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>, int,
                            cef_event_flags_t) override {
    return false;
  }
  bool onFileDialog(CefRefPtr<CefBrowser>, cef_file_dialog_mode_t, const CefString&, const CefString&,
                    const std::vector<CefString>&, const std::vector<CefString>&,
                    const std::vector<CefString>&, CefRefPtr<CefFileDialogCallback>) override {
    return false;
  }
  void onAddressChange(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, const CefString&) override {}
  void onTitleChange(CefRefPtr<CefBrowser>, const CefString&) override {}
  bool onCursorChange(CefRefPtr<CefBrowser> browser, CefCursorHandle cursor, cef_cursor_type_t type,
                      const CefCursorInfo&) override {
    return view_ && view_->onCursorChange(browser, reinterpret_cast<HCURSOR>(cursor), type);
  }
  bool onBeforeDownload(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>, const CefString&,
                        CefRefPtr<CefBeforeDownloadCallback>) override {
    return false;
  }
  void onDownloadUpdated(CefRefPtr<CefBrowser>, CefRefPtr<CefDownloadItem>,
                         CefRefPtr<CefDownloadItemCallback>) override {}
  bool onDragEnter(CefRefPtr<CefBrowser>, CefRefPtr<CefDragData>, cef_drag_operations_mask_t) override {
    return false;
  }
  void onFrameDestroyed(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>) override {}
  bool onPreKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, CefEventHandle, bool*) override {
    return false;
  }
  bool onKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, CefEventHandle) override { return false; }
  bool onBeforePopup(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int, const CefString&, const CefString&,
                     cef_window_open_disposition_t, bool, const CefPopupFeatures&, CefWindowInfo&,
                     CefRefPtr<CefClient>&, CefBrowserSettings&, CefRefPtr<CefDictionaryValue>&,
                     bool*) override {
    return false;
  }
  void onAfterCreated(CefRefPtr<CefBrowser> browser) override {
    if (view_) view_->onAfterCreated(browser->GetIdentifier());
  }
  void onBeforeClose(CefRefPtr<CefBrowser> browser) override {
    if (view_) view_->onBeforeClose(browser->GetIdentifier());
  }
  void tearDownBrowserHostView(CefRefPtr<CefBrowser>) override {}
  void onLoadingStateChange(CefRefPtr<CefBrowser>, bool, bool, bool) override {}
  void onLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_transition_type_t) override {
    if (view_) view_->onLoadStart(frame->GetURL().ToString());
  }
  void onLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override {
    if (view_) view_->onLoadEnd(frame->GetURL().ToString());
  }
  void onLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t, const CefString&,
                   const CefString&) override {}
  void onPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t type, const RectList& dirty,
               const void* buffer, int width, int height) override {
    if (view_) view_->onPaint(type, dirty, buffer, width, height);
  }
  void onAcceleratedPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t type, const RectList& dirty,
                          const CefAcceleratedPaintInfo& info) override {
    if (view_) view_->onAcceleratedPaint(type, dirty, info);
  }
  bool getRootScreenRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    return view_ && view_->getRootScreenRect(rect);
  }
  void getViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    if (view_) view_->getViewRect(rect);
  }
  bool getScreenPoint(CefRefPtr<CefBrowser>, int x, int y, int& sx, int& sy) override {
    return view_ && view_->getScreenPoint(x, y, sx, sy);
  }
  bool getScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override {
    return view_ && view_->getScreenInfo(info);
  }
  void onPopupShow(CefRefPtr<CefBrowser>, bool) override {}
  void onPopupSize(CefRefPtr<CefBrowser>, const CefRect&) override {}
  bool startDragging(CefRefPtr<CefBrowser> browser, CefRefPtr<CefDragData> data,
                     cef_drag_operations_mask_t ops, int x, int y) override {
    return view_ && view_->startDragging(browser, data, ops, x, y);
  }
  void updateDragCursor(CefRefPtr<CefBrowser>, cef_drag_operations_mask_t op) override {
    if (view_) view_->updateDragCursor(op);
  }
  void onImeCompositionRangeChanged(CefRefPtr<CefBrowser>, const CefRange&, const RectList&) override {}
  bool onShowPermissionPrompt(CefRefPtr<CefBrowser>, uint64_t, const CefString&, uint32_t,
                              CefRefPtr<CefPermissionPromptCallback>) override {
    return false;
  }
  bool onBeforeBrowse(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, bool,
                      bool) override {
    return false;
  }
  void onRenderProcessTerminated(CefRefPtr<CefBrowser>, cef_termination_status_t, int,
                                 const CefString&) override {}

 private:
  CefWebView* view_;
};

// The shell's way of giving a view its own delegate: a derived view that makes the client.
class TestWebView : public CefWebView {
 public:
  using CefWebView::CefWebView;
  void createCefBrowser() override {
    if (client_) return;
    client_ = new CefViewClient(std::make_shared<ForwardingDelegate>(this));
    CefWindowInfo info;
    info.windowless_rendering_enabled = config_.windowless;
    info.parent_window = viewWindow_;
    CefBrowserSettings settings;
    settings.background_color = config_.backgroundColor;
    CefBrowserHost::CreateBrowser(info, client_.get(), CefString(url_), settings, nullptr, nullptr);
    if (config_.windowless) setupOsr();
  }
  int shortcuts = 0;
};

class RendererApp : public CefApp {
  IMPLEMENT_REFCOUNTING(RendererApp);
};

class CaptureSink : public platform::FrameSink {
 public:
  bool present(HWND, const uint8_t* bgra, int w, int h, int stride) override {
    frame.clear();
    for (int y = 0; y < h; ++y) frame.insert(frame.end(), bgra + y * stride, bgra + y * stride + w * 4);
    ++count;
    return true;
  }
  std::vector<uint8_t> frame;
  int count = 0;
};

class CefWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualDesktop::reset();
    WNDCLASS cls;
    cls.lpfnWndProc = DefWindowProc;
    cls.lpszClassName = "Shell";
    ASSERT_NE(RegisterClass(&cls), 0u);
    sink_ = std::make_shared<CaptureSink>();
    platform::setFrameSink(sink_);
    host_ = std::make_unique<cef::InProcessHost>(new RendererApp());
  }
  void TearDown() override {
    views_.clear();
    host_->pump();
    host_.reset();
    platform::setFrameSink(nullptr);
    VirtualDesktop::reset();
  }

  std::shared_ptr<TestWebView> offscreen(HWND parent, int x, int y, int w, int h, uint32_t background) {
    CefWebViewConfig config;
    config.url = "about:blank";
    config.windowless = true;
    config.transparent = true;
    config.backgroundColor = background;
    config.x = x;
    config.y = y;
    config.width = w;
    config.height = h;
    auto view = std::make_shared<TestWebView>(config, false);
    view->setParentWindow(parent);
    views_.push_back(view);
    return view;
  }
  CefRefPtr<cef::OffscreenBrowserHost> controls(const std::shared_ptr<TestWebView>& view) {
    return cef::OffscreenBrowserHost::of(view->browser());
  }
  // Runs the browser's tasks and the window messages until both are idle.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      int work = host_->pump() + VirtualDesktop::pumpMessages();
      if (work == 0) break;
    }
  }

  std::shared_ptr<CaptureSink> sink_;
  std::unique_ptr<cef::InProcessHost> host_;
  std::vector<std::shared_ptr<TestWebView>> views_;
};

uint8_t over(uint8_t src, uint8_t dst, uint8_t srcAlpha) {
  return static_cast<uint8_t>(src + std::lround(dst * (255 - srcAlpha) / 255.0));
}

// Premultiplied BGRA of an ARGB colour, rounded as the browser premultiplies it.
std::array<uint8_t, 4> premultiplied(uint32_t argb) {
  const uint32_t a = argb >> 24;
  auto p = [a](uint32_t c) { return static_cast<uint8_t>((c * a + 127) / 255); };
  return {p(argb & 0xFF), p((argb >> 8) & 0xFF), p((argb >> 16) & 0xFF), static_cast<uint8_t>(a)};
}

TEST_F(CefWebViewTest, TwoTransparentViewsComposeWithAlphaPixelExact) {
  if (!platform::GlesDevice::instance()) GTEST_SKIP() << "no EGL device";
  HWND top = CreateWindowEx(0, "Shell", "", WS_POPUP | WS_VISIBLE, 50, 60, 16, 10, nullptr, nullptr);
  constexpr uint32_t kBack = 0x80FF2000;   // half-transparent red
  constexpr uint32_t kFront = 0xC00040FF;  // mostly opaque blue
  auto back = offscreen(top, 0, 0, 10, 10, kBack);
  auto front = offscreen(top, 6, 3, 8, 5, kFront);
  settle();
  ASSERT_TRUE(back->browser());
  ASSERT_TRUE(front->browser());
  ASSERT_GT(controls(front)->paintCount(), 0);

  std::vector<uint8_t> expected(16 * 10 * 4, 0);
  auto paint = [&](int left, int topRow, int w, int h, uint32_t argb) {
    auto c = premultiplied(argb);
    for (int y = topRow; y < topRow + h; ++y)
      for (int x = left; x < left + w; ++x) {
        uint8_t* d = &expected[(y * 16 + x) * 4];
        for (int k = 0; k < 4; ++k) d[k] = over(c[k], d[k], c[3]);
      }
  };
  paint(0, 0, 10, 10, kBack);
  paint(6, 3, 8, 5, kFront);
  EXPECT_EQ(sink_->frame, expected);

  // A resize repaints at the new size; the frame follows.
  front->resize(6, 3, 4, 2);
  settle();
  std::fill(expected.begin(), expected.end(), 0);
  paint(0, 0, 10, 10, kBack);
  paint(6, 3, 4, 2, kFront);
  EXPECT_EQ(sink_->frame, expected);
}

TEST_F(CefWebViewTest, GeometryAnswersUseLogicalUnitsOfTheScale) {
  HWND top = CreateWindowEx(0, "Shell", "", WS_POPUP | WS_VISIBLE, 100, 40, 30, 20, nullptr, nullptr);
  auto view = offscreen(top, 4, 6, 1, 9, 0);
  view->setDeviceScaleFactor(2.0f);
  CefRect rect;
  EXPECT_TRUE(view->getViewRect(rect));
  EXPECT_EQ(rect, CefRect(0, 0, 1, 4));  // a 1 pixel wide view is still 1 wide
  CefScreenInfo info;
  EXPECT_TRUE(view->getScreenInfo(info));
  EXPECT_EQ(info.device_scale_factor, 2.0f);
  EXPECT_EQ(info.rect, CefRect(0, 0, 1, 4));
  int sx = 0, sy = 0;
  EXPECT_TRUE(view->getScreenPoint(3, 2, sx, sy));
  EXPECT_EQ(sx, 100 + 4 + 6);
  EXPECT_EQ(sy, 40 + 6 + 4);
  EXPECT_TRUE(view->getRootScreenRect(rect));
  EXPECT_EQ(rect, CefRect(50, 20, 15, 10));
}

struct MouseStep {
  UINT message;
  POINT client;  // in the view window
  int wheelDelta = 0;
  std::vector<int> shiftDown = {};
};

TEST_F(CefWebViewTest, MouseClicksMovesAndLeaveReachTheBrowser) {
  HWND top = CreateWindowEx(0, "Shell", "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr);
  auto view = offscreen(top, 10, 20, 80, 50, 0);
  settle();
  auto host = controls(view);
  ASSERT_TRUE(host);
  auto screen = [](int x, int y) { return POINT{100 + 10 + x, 100 + 20 + y}; };

  struct Case {
    const char* name;
    UINT message;
    POINT at;  // view client coordinates
    DWORD advance;
    const char* call;
    int button, count;
    bool flag;
    uint32_t modifiers;
  };
  const Case cases[] = {
      {"first press",
       WM_LBUTTONDOWN,
       {5, 6},
       0,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_LEFT,
       1,
       false,
       EVENTFLAG_LEFT_MOUSE_BUTTON},
      {"release", WM_LBUTTONUP, {5, 6}, 10, "SendMouseClickEvent", CefBrowserHost::MBT_LEFT, 1, true, 0},
      {"double",
       WM_LBUTTONDOWN,
       {6, 7},
       50,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_LEFT,
       2,
       false,
       EVENTFLAG_LEFT_MOUSE_BUTTON},
      {"release 2", WM_LBUTTONUP, {6, 7}, 10, "SendMouseClickEvent", CefBrowserHost::MBT_LEFT, 2, true, 0},
      {"triple",
       WM_LBUTTONDOWN,
       {5, 6},
       50,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_LEFT,
       3,
       false,
       EVENTFLAG_LEFT_MOUSE_BUTTON},
      {"release 3", WM_LBUTTONUP, {5, 6}, 10, "SendMouseClickEvent", CefBrowserHost::MBT_LEFT, 3, true, 0},
      {"fourth stays 3",
       WM_LBUTTONDOWN,
       {5, 6},
       50,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_LEFT,
       3,
       false,
       EVENTFLAG_LEFT_MOUSE_BUTTON},
      {"release 4", WM_LBUTTONUP, {5, 6}, 10, "SendMouseClickEvent", CefBrowserHost::MBT_LEFT, 3, true, 0},
      {"other button restarts",
       WM_RBUTTONDOWN,
       {5, 6},
       50,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_RIGHT,
       1,
       false,
       EVENTFLAG_RIGHT_MOUSE_BUTTON},
      {"release right",
       WM_RBUTTONUP,
       {5, 6},
       10,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_RIGHT,
       1,
       true,
       0},
      {"too late restarts",
       WM_RBUTTONDOWN,
       {5, 6},
       600,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_RIGHT,
       1,
       false,
       EVENTFLAG_RIGHT_MOUSE_BUTTON},
      {"release right 2",
       WM_RBUTTONUP,
       {5, 6},
       10,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_RIGHT,
       1,
       true,
       0},
      {"move", WM_MOUSEMOVE, {30, 40}, 10, "SendMouseMoveEvent", 0, 0, false, 0},
      {"middle",
       WM_MBUTTONDOWN,
       {30, 40},
       10,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_MIDDLE,
       1,
       false,
       EVENTFLAG_MIDDLE_MOUSE_BUTTON},
      {"middle up",
       WM_MBUTTONUP,
       {30, 40},
       10,
       "SendMouseClickEvent",
       CefBrowserHost::MBT_MIDDLE,
       1,
       true,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDesktop::advanceClock(c.advance);
    host->clearCalls();
    VirtualDesktop::injectMouse(c.message, screen(c.at.x, c.at.y));
    settle();
    std::vector<cef::HostCall> forwarded;
    for (const auto& call : host->calls())
      if (call.name.rfind("SendMouse", 0) == 0) forwarded.push_back(call);
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].name, c.call);
    EXPECT_EQ(forwarded[0].mouse.x, c.at.x);
    EXPECT_EQ(forwarded[0].mouse.y, c.at.y);
    EXPECT_EQ(forwarded[0].mouse.modifiers, c.modifiers);
    if (std::string(c.call) == "SendMouseClickEvent") {
      EXPECT_EQ(forwarded[0].button, c.button);
      EXPECT_EQ(forwarded[0].count, c.count);
      EXPECT_EQ(forwarded[0].flag, c.flag);
    } else {
      EXPECT_FALSE(forwarded[0].flag);
    }
  }
  // A press gives the page the focus.
  EXPECT_TRUE(host->focused());

  // Leaving the view (the move went to the shell window) sends a leave at the cursor position.
  host->clearCalls();
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, POINT{100 + 150, 100 + 90});
  settle();
  ASSERT_EQ(host->calls().size(), 1u);
  EXPECT_EQ(host->calls()[0].name, "SendMouseMoveEvent");
  EXPECT_TRUE(host->calls()[0].flag);
  EXPECT_EQ(host->calls()[0].mouse.x, 150 - 10);
  EXPECT_EQ(host->calls()[0].mouse.y, 90 - 20);

  // A message synthesised from touch is not forwarded.
  host->clearCalls();
  VirtualDesktop::injectMouse(WM_LBUTTONDOWN, screen(1, 1), static_cast<LPARAM>(kTouchOrPenSignature | 0x80));
  settle();
  for (const auto& call : host->calls()) EXPECT_NE(call.name, "SendMouseClickEvent");
}

TEST_F(CefWebViewTest, WheelCarriesTheWindowsDeltaWithShiftAndPageScrolling) {
  HWND top = CreateWindowEx(0, "Shell", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr);
  HWND other = CreateWindowEx(0, "Shell", "", WS_CHILD | WS_VISIBLE, 150, 0, 50, 100, top, nullptr);
  auto view = offscreen(top, 0, 0, 100, 100, 0);
  settle();
  auto host = controls(view);
  SetFocus(view->windowHandle());
  struct Case {
    const char* name;
    UINT message;
    POINT screen;
    int delta;
    bool shift;
    UINT lines;
    bool sent;
    int deltaX, deltaY;
    bool byPage;
  };
  const Case cases[] = {
      {"down", WM_MOUSEWHEEL, {20, 30}, -WHEEL_DELTA, false, 3, true, 0, -120, false},
      {"up", WM_MOUSEWHEEL, {20, 30}, 2 * WHEEL_DELTA, false, 3, true, 0, 240, false},
      {"shift scrolls sideways", WM_MOUSEWHEEL, {20, 30}, WHEEL_DELTA, true, 3, true, 120, 0, false},
      {"horizontal wheel is negated", WM_MOUSEHWHEEL, {20, 30}, WHEEL_DELTA, false, 3, true, -120, 0, false},
      {"page per notch", WM_MOUSEWHEEL, {20, 30}, -WHEEL_DELTA, false, WHEEL_PAGESCROLL, true, 0, -1, true},
      {"page per notch up", WM_MOUSEWHEEL, {20, 30}, 40, false, WHEEL_PAGESCROLL, true, 0, 1, true},
      {"horizontal ignores page setting",
       WM_MOUSEHWHEEL,
       {20, 30},
       -40,
       false,
       WHEEL_PAGESCROLL,
       true,
       40,
       0,
       false},
      {"over another window", WM_MOUSEWHEEL, {160, 30}, WHEEL_DELTA, false, 3, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SystemParametersInfo(SPI_SETWHEELSCROLLLINES, c.lines, nullptr, 0);
    VirtualDesktop::setKeyState(VK_SHIFT, c.shift);
    host->clearCalls();
    VirtualDesktop::injectMouse(c.message, c.screen, 0, c.delta);
    settle();
    ASSERT_EQ(host->calls().size(), c.sent ? 1u : 0u);
    if (!c.sent) continue;
    const cef::HostCall& call = host->calls()[0];
    EXPECT_EQ(call.name, "SendMouseWheelEvent");
    EXPECT_EQ(call.deltaX, c.deltaX);
    EXPECT_EQ(call.deltaY, c.deltaY);
    EXPECT_EQ(call.mouse.x, c.screen.x);
    EXPECT_EQ(call.mouse.y, c.screen.y);
    EXPECT_EQ((call.mouse.modifiers & EVENTFLAG_SCROLL_BY_PAGE) != 0, c.byPage);
    EXPECT_EQ((call.mouse.modifiers & EVENTFLAG_SHIFT_DOWN) != 0, c.shift);
  }
  (void)other;
}

TEST_F(CefWebViewTest, KeysBecomeCefKeyEventsAndShortcutsStayInTheView) {
  HWND top = CreateWindowEx(0, "Shell", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr);
  auto view = offscreen(top, 0, 0, 100, 100, 0);
  settle();
  SetFocus(view->windowHandle());
  settle();
  HWND window = view->windowHandle();
  struct Case {
    const char* name;
    UINT message;
    WPARAM key;
    LPARAM lParam;
    std::vector<int> held;
    bool forwarded;
    cef_key_event_type_t type;
    bool system;
    uint32_t modifiers;
  };
  constexpr LPARAM kRepeat = 0x40000000;
  const Case cases[] = {
      {"key down", WM_KEYDOWN, 'A', 0x001E0001, {}, true, KEYEVENT_RAWKEYDOWN, false, 0},
      {"key up", WM_KEYUP, 'A', static_cast<LPARAM>(0xC01E0001), {}, true, KEYEVENT_KEYUP, false, 0},
      {"character", WM_CHAR, 'Z', 0x002C0001, {VK_SHIFT}, true, KEYEVENT_CHAR, false, EVENTFLAG_SHIFT_DOWN},
      {"shifted repeat",
       WM_KEYDOWN,
       'B',
       kRepeat | 1,
       {VK_SHIFT},
       true,
       KEYEVENT_RAWKEYDOWN,
       false,
       EVENTFLAG_SHIFT_DOWN},
      {"system key",
       WM_SYSKEYDOWN,
       'X',
       0x20000001,
       {VK_MENU},
       true,
       KEYEVENT_RAWKEYDOWN,
       true,
       EVENTFLAG_ALT_DOWN},
      {"system character",
       WM_SYSCHAR,
       'x',
       0x20000001,
       {VK_MENU},
       true,
       KEYEVENT_CHAR,
       true,
       EVENTFLAG_ALT_DOWN},
      {"alt released alone",
       WM_SYSKEYUP,
       VK_MENU,
       static_cast<LPARAM>(0xC0380001),
       {},
       true,
       KEYEVENT_KEYUP,
       true,
       0},
      {"ctrl+I alone goes to the page",
       WM_KEYDOWN,
       'I',
       1,
       {VK_CONTROL},
       true,
       KEYEVENT_RAWKEYDOWN,
       false,
       EVENTFLAG_CONTROL_DOWN},
      {"F12 opens DevTools", WM_KEYDOWN, VK_F12, 1, {}, false, KEYEVENT_RAWKEYDOWN, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int k : c.held) VirtualDesktop::setKeyState(k, true);
    auto host = controls(view);
    host->clearCalls();
    SendMessage(window, c.message, c.key, c.lParam);
    for (int k : c.held) VirtualDesktop::setKeyState(k, false);
    std::vector<cef::HostCall> keys;
    for (const auto& call : host->calls())
      if (call.name == "SendKeyEvent") keys.push_back(call);
    ASSERT_EQ(keys.size(), c.forwarded ? 1u : 0u);
    if (!c.forwarded) continue;
    EXPECT_EQ(keys[0].key.type, c.type);
    EXPECT_EQ(keys[0].key.windows_key_code, static_cast<int>(c.key));
    EXPECT_EQ(keys[0].key.native_key_code, static_cast<int>(c.lParam));
    EXPECT_EQ(keys[0].key.is_system_key, c.system);
    EXPECT_EQ(keys[0].key.modifiers & ~static_cast<uint32_t>(EVENTFLAG_IS_LEFT | EVENTFLAG_IS_RIGHT),
              c.modifiers);
  }
  EXPECT_TRUE(controls(view)->HasDevTools());
  // Only the release of Alt as a system key is consumed (the window menu would take the focus).
  EXPECT_TRUE(view->onKey(WM_SYSKEYUP, VK_MENU, static_cast<LPARAM>(0xC0380001)));
  EXPECT_FALSE(view->onKey(WM_SYSKEYUP, 'X', static_cast<LPARAM>(0xC0380001)));
  EXPECT_FALSE(view->onKey(WM_KEYUP, VK_MENU, static_cast<LPARAM>(0xC0380001)));

  // F5 and Ctrl(+Shift)+R recreate the browser at the page's URL; nothing reaches the page.
  for (auto [key, held] : std::vector<std::pair<WPARAM, std::vector<int>>>{
           {VK_F5, {}}, {'R', {VK_CONTROL}}, {'R', {VK_CONTROL, VK_SHIFT}}}) {
    const int before = view->browser()->GetIdentifier();
    auto host = controls(view);
    host->clearCalls();
    for (int k : held) VirtualDesktop::setKeyState(k, true);
    SendMessage(window, WM_KEYDOWN, key, 1);
    for (int k : held) VirtualDesktop::setKeyState(k, false);
    settle();
    for (const auto& call : host->calls()) EXPECT_NE(call.name, "SendKeyEvent");
    ASSERT_TRUE(view->browser());
    EXPECT_NE(view->browser()->GetIdentifier(), before);
    EXPECT_EQ(view->url(), "about:blank");
  }
}

TEST_F(CefWebViewTest, LifecycleActivationScriptsAndClose) {
  HWND top = CreateWindowEx(0, "Shell", "", WS_POPUP | WS_VISIBLE, 0, 0, 40, 30, nullptr, nullptr);
  CefWebViewConfig config;
  config.url = "about:blank";
  config.windowless = true;
  auto view = std::make_shared<TestWebView>(config, true);
  view->setParentWindow(top);
  // An inactive view has its window (filling the parent) but no browser.
  ASSERT_TRUE(view->windowHandle());
  EXPECT_EQ(view->config().width, 40);
  EXPECT_EQ(view->config().height, 30);
  settle();
  EXPECT_FALSE(view->browser());
  view->executeJavaScript("window.ran = (window.ran || 0) + 1");
  view->executeJavaScript("");
  view->activate();
  settle();
  ASSERT_TRUE(view->browser());
  // Scripts sent before the browser existed wait for the first load end.
  CefRefPtr<CefV8Value> ran;
  host_->runScript(host_->rendererBrowser(view->browser())->GetMainFrame(), "window.ran === undefined",
                   CefString(), 1, &ran);
  EXPECT_TRUE(ran->GetBoolValue());
  view->onLoadEnd("about:blank");
  settle();
  host_->runScript(host_->rendererBrowser(view->browser())->GetMainFrame(), "window.ran", CefString(), 1,
                   &ran);
  EXPECT_EQ(ran->GetIntValue(), 1);

  // resize to 0 is ignored; the same size only reports the resize.
  auto host = controls(view);
  host->clearCalls();
  view->resize(0, 0, 0, 10);
  EXPECT_TRUE(host->calls().empty());
  view->resize(0, 0, 40, 30);
  ASSERT_EQ(host->calls().size(), 1u);
  EXPECT_EQ(host->calls()[0].name, "WasResized");
  // An unchanged scale sends nothing.
  host->clearCalls();
  view->setDeviceScaleFactor(view->deviceScaleFactor());
  EXPECT_TRUE(host->calls().empty());

  view->deactivate();
  settle();
  EXPECT_FALSE(view->browser());
  EXPECT_TRUE(host->closed());
  view->deactivate();  // a second one does nothing
  EXPECT_TRUE(view->windowHandle());
}

}  // namespace
}  // namespace cefview
