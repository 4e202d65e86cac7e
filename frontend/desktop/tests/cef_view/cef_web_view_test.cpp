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
#include "platform/win/src/imm.h"
#include "platform/win/src/ole.h"
#include "platform/win/src/window_system.h"

namespace cefview {
namespace {

using platform::VirtualDesktop;

class RendererApp : public CefApp {
  IMPLEMENT_REFCOUNTING(RendererApp);
};

class NullClient : public CefClient {
  IMPLEMENT_REFCOUNTING(NullClient);
};

class CefWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VirtualDesktop::reset();
    WNDCLASS cls;
    cls.lpfnWndProc = DefWindowProc;
    cls.lpszClassName = "Shell";
    ASSERT_NE(RegisterClass(&cls), 0u);
    platform::recordedFrames().clear();
    host_ = std::make_unique<cef::InProcessHost>(new RendererApp());
  }
  void TearDown() override {
    views_.clear();
    host_->pump();
    host_.reset();
    platform::recordedFrames().clear();
    VirtualDesktop::reset();
  }

  // A visible top-level window of the shell at screen position x, y.
  static HWND shell(int x, int y, int w, int h) {
    return CreateWindowEx(0, "Shell", "", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr);
  }
  std::shared_ptr<CefWebView> offscreen(HWND parent, int x, int y, int w, int h, uint32_t background) {
    CefWebViewConfig config;
    config.url = "about:blank";
    config.windowless = true;
    config.transparent = true;
    config.backgroundColor = background;
    config.x = x;
    config.y = y;
    config.width = w;
    config.height = h;
    auto view = std::make_shared<CefWebView>(config, false);
    view->setParentWindow(parent);
    views_.push_back(view);
    return view;
  }
  CefRefPtr<cef::OffscreenBrowserHost> controls(const std::shared_ptr<CefWebView>& view) {
    return cef::OffscreenBrowserHost::of(view->browser());
  }
  // Runs the browser's tasks and the window messages until both are idle.
  void settle() {
    for (int i = 0; i < 10; ++i) {
      int work = host_->pump() + VirtualDesktop::pumpMessages();
      if (work == 0) break;
    }
  }

  std::unique_ptr<cef::InProcessHost> host_;
  std::vector<std::shared_ptr<CefWebView>> views_;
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
  HWND top = shell(50, 60, 16, 10);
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
  EXPECT_EQ(platform::recordedFrames().lastFrame(top)->pixels, expected);

  // A resize repaints at the new size; the frame follows.
  front->resize(6, 3, 4, 2);
  settle();
  std::fill(expected.begin(), expected.end(), 0);
  paint(0, 0, 10, 10, kBack);
  paint(6, 3, 4, 2, kFront);
  EXPECT_EQ(platform::recordedFrames().lastFrame(top)->pixels, expected);
}

TEST_F(CefWebViewTest, GeometryAnswersUseLogicalUnitsOfTheScale) {
  HWND top = shell(100, 40, 30, 20);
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
  HWND top = shell(100, 100, 200, 100);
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
  HWND top = shell(0, 0, 200, 100);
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
  HWND top = shell(0, 0, 200, 100);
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
  HWND top = shell(0, 0, 40, 30);
  CefWebViewConfig config;
  config.url = "about:blank";
  config.windowless = true;
  auto view = std::make_shared<CefWebView>(config, true);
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
  // Scripts sent before the browser existed wait for the first load end: they run in the
  // document the load made (a run before it would have gone with the context it replaced), once.
  CefRefPtr<CefV8Value> ran;
  host_->runScript(host_->rendererBrowser(view->browser())->GetMainFrame(), "window.ran", CefString(), 1,
                   &ran);
  EXPECT_EQ(ran->GetIntValue(), 1);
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

TEST_F(CefWebViewTest, ImeMessagesBecomeCompositionsCommitsAndCancels) {
  if (!platform::GlesDevice::instance()) GTEST_SKIP() << "no EGL device: the view keeps no IME handler";
  platform::InputMethodStandIn::reset();
  HWND top = shell(0, 0, 100, 60);
  auto view = offscreen(top, 0, 0, 100, 60, 0);
  settle();
  HWND window = view->windowHandle();
  SetFocus(window);
  auto host = controls(view);
  // The input method is on only while the page has a focused editable element.
  CefRefPtr<CefProcessMessage> focused = CefProcessMessage::Create("FocusedNodeChanged");
  focused->GetArgumentList()->SetBool(0, true);
  view->onFocusedNodeChanged(focused);
  auto names = [&] {
    std::vector<std::string> result;
    for (const auto& call : host->calls())
      if (call.name.rfind("Ime", 0) == 0) result.push_back(call.name);
    return result;
  };

  // A result and a new composition in one message: the commit, then the composition.
  platform::ImeComposition composition;
  composition.result = u"\u65e5";
  composition.composition = u"abcd";
  composition.clauses = {0, 1, 4};
  platform::InputMethodStandIn::setComposition(window, composition);
  host->clearCalls();
  SendMessage(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR | GCS_COMPSTR | GCS_COMPCLAUSE);
  ASSERT_EQ(names(), (std::vector<std::string>{"ImeCommitText", "ImeSetComposition"}));
  const cef::HostCall& commit = host->calls()[0];
  EXPECT_EQ(commit.text.ToString16(), u"\u65e5");
  EXPECT_EQ(commit.replacementRange, (CefRange{UINT32_MAX, UINT32_MAX}));
  EXPECT_EQ(commit.count, 0);
  const cef::HostCall& set = host->calls()[1];
  EXPECT_EQ(set.text.ToString16(), u"abcd");
  ASSERT_EQ(set.underlines.size(), 2u);
  EXPECT_EQ(set.underlines[0].range, (CefRange{0, 1}));
  EXPECT_EQ(set.underlines[1].range, (CefRange{1, 4}));
  EXPECT_EQ(set.replacementRange, (CefRange{UINT32_MAX, UINT32_MAX}));
  EXPECT_EQ(set.selectionRange, (CefRange{0, 4}));

  // An empty composition cancels; so does the end of the composition.
  platform::InputMethodStandIn::setComposition(window, platform::ImeComposition{});
  host->clearCalls();
  SendMessage(window, WM_IME_COMPOSITION, 0, GCS_COMPSTR);
  EXPECT_EQ(names(), (std::vector<std::string>{"ImeCancelComposition"}));
  host->clearCalls();
  SendMessage(window, WM_IME_ENDCOMPOSITION, 0, 0);
  EXPECT_EQ(names(), (std::vector<std::string>{"ImeCancelComposition"}));
  view->closeBrowser();
  platform::InputMethodStandIn::reset();
}

TEST_F(CefWebViewTest, FocusFollowsTheViewWindowAndScriptsWaitForTheLoad) {
  HWND top = shell(0, 0, 100, 60);
  HWND other = CreateWindowEx(0, "Shell", "", WS_CHILD | WS_VISIBLE, 0, 50, 10, 10, top, nullptr);
  auto view = offscreen(top, 0, 0, 100, 50, 0);
  settle();
  auto host = controls(view);
  EXPECT_FALSE(host->focused());
  auto focusCalls = [&] {
    std::vector<bool> result;
    for (const auto& call : host->calls())
      if (call.name == "SetFocus") result.push_back(call.flag);
    return result;
  };
  // Gaining and losing the keyboard focus tells the page; an unchanged state sends nothing,
  // a forced one sends again.
  host->clearCalls();
  SetFocus(view->windowHandle());
  SetFocus(other);
  view->applyCefPageFocus(false, "test", false);
  view->applyCefPageFocus(false, "test", true);
  EXPECT_EQ(focusCalls(), (std::vector<bool>{true, false, false}));
  host->clearCalls();
  view->focusBrowserContent();
  EXPECT_EQ(GetFocus(), view->windowHandle());
  EXPECT_EQ(focusCalls(), (std::vector<bool>{true, true}));  // the window's focus, then forced
  // Hiding the view tells the browser; showing it repaints and forces the focus.
  host->clearCalls();
  view->wasShown(false);
  EXPECT_TRUE(host->hidden());
  view->wasShown(true);
  EXPECT_FALSE(host->hidden());

  // A script sent during a load runs after the load's end, in order.
  auto frame = host_->rendererBrowser(view->browser())->GetMainFrame();
  view->onLoadStart("about:blank");
  view->executeJavaScript("window.order = (window.order || '') + 'a'");
  view->executeJavaScript("window.order += 'b'");
  settle();
  CefRefPtr<CefV8Value> order;
  host_->runScript(frame, "String(window.order)", CefString(), 1, &order);
  EXPECT_EQ(order->GetStringValue().ToString(), "undefined");
  view->onLoadEnd("about:blank");
  settle();
  host_->runScript(frame, "window.order", CefString(), 1, &order);
  EXPECT_EQ(order->GetStringValue().ToString(), "ab");
  view->executeJavaScript("window.order += 'c'");
  settle();
  host_->runScript(frame, "window.order", CefString(), 1, &order);
  EXPECT_EQ(order->GetStringValue().ToString(), "abc");
}

TEST_F(CefWebViewTest, CursorWrappingKeepsCoordinatesContinuousAndCaptureLossEndsIt) {
  HWND top = shell(0, 0, 300, 100);
  auto view = offscreen(top, 100, 0, 100, 100, 0);
  settle();
  auto host = controls(view);
  SetClassLongPtr(view->windowHandle(), GCLP_HCURSOR, static_cast<LONG_PTR>(IDC_HAND));
  VirtualDesktop::injectMouse(WM_LBUTTONDOWN, POINT{100 + 40, 50});
  settle();
  ASSERT_EQ(GetCapture(), view->windowHandle());
  view->setCursorWrap(true);
  host->clearCalls();
  // Past the right edge: the cursor comes back in on the left, the page sees x beyond the view.
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, POINT{100 + 130, 50});
  settle();
  ASSERT_FALSE(host->calls().empty());
  EXPECT_EQ(host->calls().back().mouse.x, 130);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, (POINT{100 + 30, 50}));
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, POINT{100 + 50, 50});
  settle();
  EXPECT_EQ(host->calls().back().mouse.x, 150);
  // On release the cursor reappears where the button went down, with the class cursor saved.
  VirtualDesktop::injectMouse(WM_LBUTTONUP, POINT{100 + 50, 50});
  settle();
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, (POINT{100 + 40, 50}));
  EXPECT_EQ(GetCursor(), IDC_HAND);

  // Losing the capture turns wrapping off and tells the browser.
  VirtualDesktop::injectMouse(WM_LBUTTONDOWN, POINT{100 + 40, 50});
  settle();
  host->clearCalls();
  SetCapture(top);
  settle();
  bool lost = false;
  for (const auto& call : host->calls()) lost = lost || call.name == "SendCaptureLostEvent";
  EXPECT_TRUE(lost);
  VirtualDesktop::injectMouse(WM_LBUTTONUP, POINT{100 + 40, 50});
  ReleaseCapture();
  settle();
  VirtualDesktop::injectMouse(WM_LBUTTONDOWN, POINT{100 + 40, 50});
  settle();
  VirtualDesktop::injectMouse(WM_MOUSEMOVE, POINT{100 + 130, 50});
  settle();
  EXPECT_EQ(host->calls().back().mouse.x, 130);
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor, (POINT{100 + 130, 50}));  // not wrapped any more
}

TEST_F(CefWebViewTest, PageDragRunsThroughOleToAnotherViewAndEndsAtTheSource) {
  if (!platform::GlesDevice::instance()) GTEST_SKIP() << "no EGL device: views keep no drop target";
  HWND top = shell(0, 0, 200, 100);
  auto source = offscreen(top, 0, 0, 100, 100, 0);
  auto target = offscreen(top, 100, 0, 100, 100, 0);
  settle();
  auto sourceHost = controls(source);
  auto targetHost = controls(target);
  // What CEF answers for the target page.
  target->updateDragCursor(DRAG_OPERATION_COPY);
  CefRefPtr<CefDragData> data = CefDragData::Create();
  data->SetFragmentText("dragged");
  VirtualDesktop::setKeyState(VK_LBUTTON, true);
  auto steps = std::make_shared<std::vector<std::function<void()>>>(
      std::vector<std::function<void()>>{[] { SetCursorPos(150, 40); }, [] { SetCursorPos(160, 50); },
                                         [] { VirtualDesktop::setKeyState(VK_LBUTTON, false); }});
  auto next = std::make_shared<size_t>(0);
  platform::OleStandIn::setDragDriver([steps, next] {
    if (*next == steps->size()) return false;
    (*steps)[(*next)++]();
    return true;
  });
  sourceHost->clearCalls();
  targetHost->clearCalls();
  EXPECT_TRUE(source->startDragging(
      source->browser(), data,
      static_cast<cef_drag_operations_mask_t>(DRAG_OPERATION_COPY | DRAG_OPERATION_MOVE), 5, 5));
  std::vector<std::string> targetCalls;
  for (const auto& call : targetHost->calls()) targetCalls.push_back(call.name);
  ASSERT_GE(targetCalls.size(), 3u);
  EXPECT_EQ(targetCalls.front(), "DragTargetDragEnter");
  EXPECT_EQ(targetCalls.back(), "DragTargetDrop");
  EXPECT_EQ(targetHost->calls().back().mouse.x, 60);  // client coordinates of the target view
  EXPECT_EQ(targetHost->calls().back().mouse.y, 50);
  ASSERT_EQ(sourceHost->calls().size(), 2u);
  EXPECT_EQ(sourceHost->calls()[0].name, "DragSourceEndedAt");
  EXPECT_EQ(sourceHost->calls()[0].deltaX, 160);  // the cursor in the source view's coordinates
  EXPECT_EQ(sourceHost->calls()[0].operations, static_cast<uint32_t>(DRAG_OPERATION_COPY));
  EXPECT_EQ(sourceHost->calls()[1].name, "DragSourceSystemDragEnded");
  platform::OleStandIn::reset();
}

TEST_F(CefWebViewTest, TouchContactsBecomeTouchEventsAndTooManyAreRefused) {
  HWND top = shell(100, 50, 200, 100);
  auto view = offscreen(top, 20, 10, 100, 80, 0);
  settle();
  auto host = controls(view);
  auto contact = [](int screenX, int screenY, DWORD id, DWORD flags) {
    TOUCHINPUT t;
    t.x = screenX * 100 + 99;  // hundredths of a pixel, truncated
    t.y = screenY * 100;
    t.dwID = id;
    t.dwFlags = flags;
    return t;
  };
  host->clearCalls();
  VirtualDesktop::injectTouch(view->windowHandle(),
                              {contact(130, 70, 7, TOUCHEVENTF_DOWN), contact(140, 75, 8, TOUCHEVENTF_MOVE),
                               contact(141, 76, 9, 0),  // keeps the type before
                               contact(150, 80, 7, TOUCHEVENTF_UP)});
  settle();
  struct Expected {
    int id;
    float x, y;
    cef_touch_event_type_t type;
  };
  const Expected expected[] = {{7, 10, 10, CEF_TET_PRESSED},
                               {8, 20, 15, CEF_TET_MOVED},
                               {9, 21, 16, CEF_TET_MOVED},
                               {7, 30, 20, CEF_TET_RELEASED}};
  ASSERT_EQ(host->calls().size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const CefTouchEvent& e = host->calls()[i].touch;
    EXPECT_EQ(host->calls()[i].name, "SendTouchEvent");
    EXPECT_EQ(e.id, expected[i].id);
    EXPECT_EQ(e.x, expected[i].x);
    EXPECT_EQ(e.y, expected[i].y);
    EXPECT_EQ(e.type, expected[i].type);
    EXPECT_EQ(e.pointer_type, CEF_POINTER_TYPE_TOUCH);
  }
  EXPECT_EQ(VirtualDesktop::openTouchHandles(), 0u);

  // 17 contacts are left to DefWindowProc, which releases them.
  host->clearCalls();
  VirtualDesktop::injectTouch(view->windowHandle(),
                              std::vector<TOUCHINPUT>(17, contact(130, 70, 1, TOUCHEVENTF_DOWN)));
  settle();
  EXPECT_TRUE(host->calls().empty());
  EXPECT_EQ(VirtualDesktop::openTouchHandles(), 0u);
}

TEST_F(CefWebViewTest, AltGrCharactersOfTheLayoutLoseControlAndAlt) {
  HWND top = shell(0, 0, 100, 100);
  auto view = offscreen(top, 0, 0, 100, 100, 0);
  settle();
  auto host = controls(view);
  struct Case {
    const char* layout;
    char16_t character;
    bool rightAlt;
    uint32_t modifiers;
  };
  const Case cases[] = {
      {"00000407", u'@', true, EVENTFLAG_ALTGR_DOWN},
      {"00000407", u'{', true, EVENTFLAG_ALTGR_DOWN},
      {"00000407", u'Q', true, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN},   // not an AltGr character
      {"00000407", u'@', false, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN},  // Ctrl+Alt typed on the left
      {"00000409", u'@', true, EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN},   // Shift+2 on US English
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout) + " " + static_cast<char>(c.character));
    platform::InputMethodStandIn::setKeyboardLayoutName(std::string(c.layout));
    // Windows reports AltGr as the right Alt key with the left Control key.
    for (int k : {c.rightAlt ? VK_RMENU : VK_LMENU, VK_MENU, VK_LCONTROL, VK_CONTROL})
      VirtualDesktop::setKeyState(k, true);
    host->clearCalls();
    SendMessage(view->windowHandle(), WM_CHAR, c.character, 1);
    for (int k : {c.rightAlt ? VK_RMENU : VK_LMENU, VK_MENU, VK_LCONTROL, VK_CONTROL})
      VirtualDesktop::setKeyState(k, false);
    ASSERT_EQ(host->calls().size(), 1u);
    EXPECT_EQ(host->calls()[0].key.type, KEYEVENT_CHAR);
    EXPECT_EQ(host->calls()[0].key.modifiers & ~static_cast<uint32_t>(EVENTFLAG_IS_LEFT | EVENTFLAG_IS_RIGHT),
              c.modifiers);
  }
  platform::InputMethodStandIn::reset();
}

TEST_F(CefWebViewTest, DevToolsPopupFramesAndReparenting) {
  HWND top = shell(0, 0, 100, 60);
  auto view = offscreen(top, 0, 0, 100, 60, 0);
  settle();
  auto host = controls(view);
  // The first call makes the frame; the second finds DevTools open and keeps that frame.
  ASSERT_TRUE(view->showDevTools());
  ASSERT_TRUE(view->hasDevTools());
  ASSERT_TRUE(view->showDevTools());
  int shown = 0;
  for (const auto& call : host->calls()) shown += call.name == "ShowDevTools";
  EXPECT_EQ(shown, 1);
  view->closeDevTools();
  EXPECT_FALSE(view->hasDevTools());

  // A popup gets a frame of its own, without a client; the frame closes with its browser window.
  CefWindowInfo info;
  CefRefPtr<CefClient> client = new NullClient();
  CefBrowserSettings settings;
  EXPECT_FALSE(view->createPopupWindow("https://popup.test/", info, client, settings));
  EXPECT_FALSE(client);
  HWND frame = info.parent_window;
  ASSERT_TRUE(IsWindow(frame));
  EXPECT_EQ(GetWindowTextOf(frame), "https://popup.test/");
  EXPECT_EQ(info.style, 0x56010000u);
  EXPECT_EQ(info.runtime_style, CEF_RUNTIME_STYLE_ALLOY);
  SendMessage(frame, WM_PARENTNOTIFY, WM_DESTROY, 0);
  settle();
  EXPECT_FALSE(IsWindow(frame));

  // A new parent closes the browser and rebuilds window and browser there; the same parent
  // changes nothing.
  HWND oldWindow = view->windowHandle();
  const int oldBrowser = view->browser()->GetIdentifier();
  view->setParentWindow(top);
  EXPECT_EQ(view->windowHandle(), oldWindow);
  HWND other = shell(200, 0, 80, 40);
  view->setParentWindow(other);
  settle();
  EXPECT_FALSE(IsWindow(oldWindow));
  ASSERT_TRUE(view->windowHandle());
  EXPECT_EQ(GetParent(view->windowHandle()), other);
  ASSERT_TRUE(view->browser());
  EXPECT_NE(view->browser()->GetIdentifier(), oldBrowser);
  EXPECT_TRUE(host->closed());
}

}  // namespace
}  // namespace cefview
