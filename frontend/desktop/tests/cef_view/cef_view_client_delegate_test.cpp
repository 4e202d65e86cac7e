// The default client delegate: bridge routing end to end through a client and a page, the
// permission policy, the load-error page, the main-frame URL, the windowed teardown and what a
// delegate without a view answers.

#include "cef_view/client/cef_view_client_delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cef_view/client/cef_view_client.h"
#include "cef_view/client/cef_view_render_delegate.h"
#include "cef_view/global/cef_view_app.h"
#include "cef_view/view/win/cef_web_view.h"
#include "platform/cef/tests/test_app.h"
#include "platform/win/src/window_system.h"
#include "test_support.h"

namespace cefview {
namespace {

using cef::test::eval;

std::string base64Decode(const std::string& text) {
  static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const size_t value = kAlphabet.find(c);
    if (value == std::string::npos) break;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

class FakeHost : public CefBrowserHost {
 public:
  explicit FakeHost(CefWindowHandle window) : window_(window) {}
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  void CloseBrowser(bool) override {}
  bool IsWindowRenderingDisabled() override { return false; }
  CefWindowHandle GetWindowHandle() override { return window_; }

 private:
  CefWindowHandle window_;
  IMPLEMENT_REFCOUNTING(FakeHost);
};

class FakeBrowser : public CefBrowser {
 public:
  FakeBrowser(int id, CefRefPtr<CefBrowserHost> host) : id_(id), host_(host) {}
  bool IsValid() override { return true; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return false; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString&) override { return nullptr; }
  CefRefPtr<CefFrame> GetFrameByName(const CefString&) override { return nullptr; }
  size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<CefString>&) override {}
  void GetFrameNames(std::vector<CefString>&) override {}

 private:
  int id_;
  CefRefPtr<CefBrowserHost> host_;
  IMPLEMENT_REFCOUNTING(FakeBrowser);
};

// A frame that records what is loaded in it and sent through it.
class FakeFrame : public CefFrame {
 public:
  FakeFrame(bool main, std::string url) : main_(main), url_(std::move(url)) {}
  bool IsValid() override { return true; }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return {}; }
  CefString GetIdentifier() override { return main_ ? "main" : "sub"; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return url_; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void LoadURL(const CefString& url) override { loaded.push_back(url.ToString()); }
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage> message) override {
    sent.push_back(message->GetName().ToString() + ":" +
                   std::to_string(message->GetArgumentList()->GetInt(2)));
  }
  void setUrl(std::string url) { url_ = std::move(url); }

  std::vector<std::string> loaded;
  std::vector<std::string> sent;

 private:
  bool main_;
  std::string url_;
  IMPLEMENT_REFCOUNTING(FakeFrame);
};

class RecordingPromptCallback : public CefPermissionPromptCallback {
 public:
  void Continue(cef_permission_request_result_t result) override { results.push_back(result); }
  std::vector<cef_permission_request_result_t> results;

 private:
  IMPLEMENT_REFCOUNTING(RecordingPromptCallback);
};

TEST(CefViewClientDelegateTest, PagesAndNativeCodeCallEachOtherThroughTheClient) {
  auto renderDelegate = std::make_shared<CefViewRenderDelegate>();
  CefRefPtr<CefViewApp> app = new CefViewApp(renderDelegate);
  auto delegate = std::make_shared<CefViewClientDelegate>(nullptr);
  CefRefPtr<CefViewClient> client = new CefViewClient(delegate);
  cef::InProcessHost host(app.get(), client.get());
  CefRefPtr<CefBrowser> browser = host.createBrowser("velquin://localhost/index.html");
  CefRefPtr<CefFrame> frame = browser->GetMainFrame();

  std::string stored;
  delegate->jsBridge()->registerNativeFunction(
      "fileStorage", [&](const std::string& request) { return stored = request, std::string("success"); },
      browser, true);
  ASSERT_TRUE(
      host.runScript(frame,
                     "globalThis.log = [];"
                     "cefViewApp.register('fileStorage_onUpdate', (name, text) => { log.push(text); });"
                     "cefViewApp.call('fileStorage', {function: 'set', key: 'k'}, (r) => log.push(r));"
                     "cefViewApp.call('unknown', (r) => log.push(JSON.parse(r).message));"));
  host.pump();
  EXPECT_EQ(stored, "{\"function\":\"set\",\"key\":\"k\"}");
  delegate->callJsFunction("fileStorage_onUpdate", "a=1", frame);
  delegate->callJsFunction("fileStorage_onUpdate", "ignored", nullptr);
  host.pump();
  EXPECT_EQ(eval(host, frame, "log"), "[\"success\",\"Function does not exist.\",\"a=1\"]");
  EXPECT_EQ(delegate->jsBridge()->nextCallbackId(), 0);  // the delegate's calls wait for nothing
}

TEST(CefViewClientDelegateTest, BridgeMessagesAreConsumedWithOrWithoutABridge) {
  class BridgelessDelegate : public CefViewClientDelegate {
   public:
    BridgelessDelegate() : CefViewClientDelegate(nullptr) { jsBridge_.reset(); }
  };
  CefViewClientDelegate withBridge(nullptr);
  BridgelessDelegate without;
  CefRefPtr<FakeFrame> frame = new FakeFrame(true, "velquin://localhost/");
  for (const char* name : {"CallCppFunction", "ExecuteCppCallback", "Other"}) {
    const bool bridgeMessage = std::string(name) != "Other";
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    EXPECT_EQ(withBridge.onProcessMessageReceived(nullptr, frame, PID_RENDERER, message), bridgeMessage)
        << name;
    EXPECT_EQ(without.onProcessMessageReceived(nullptr, frame, PID_RENDERER, message), bridgeMessage) << name;
  }
  // Without a browser the call is refused unanswered; without a call id as well.
  EXPECT_TRUE(frame->sent.empty());
  without.callJsFunction("f", "", frame);
  EXPECT_TRUE(frame->sent.empty());
  withBridge.callJsFunction("f", "", frame);
  EXPECT_EQ(frame->sent, (std::vector<std::string>{"CallJsFunction:-1"}));
}

TEST(CefViewClientDelegateTest, PermissionPrompts) {
  testing::ScratchDir dir;
  testing::CapturedLog log(dir);
  constexpr uint32_t kClipboard = CEF_PERMISSION_TYPE_CLIPBOARD;
  constexpr uint32_t kLocalNetwork = CEF_PERMISSION_TYPE_LOCAL_NETWORK_ACCESS;
  constexpr uint32_t kCamera = 1u << 2;
  constexpr uint32_t kGeolocation = 1u << 8;
  enum Outcome { kAccept, kDeny, kUnhandled };
  struct Case {
    uint32_t bits;
    const char* origin;
    Outcome outcome;
    bool warned;
  };
  const Case cases[] = {
      {kClipboard, "https://app.test", kAccept, false},
      {kClipboard, "", kAccept, false},
      // A prompt bundling the clipboard with anything else is refused whole.
      {kClipboard | kCamera, "https://app.test", kDeny, true},
      {kClipboard | kGeolocation | kCamera, "velquin://localhost", kDeny, true},
      {kClipboard | kLocalNetwork, "velquin://localhost", kDeny, true},
      {kLocalNetwork, "velquin://localhost", kAccept, false},
      {kLocalNetwork, "velquin://localhost///", kAccept, false},
      {kLocalNetwork, "velquin://localhost:8080", kDeny, false},
      {kLocalNetwork, "https://localhost", kDeny, false},
      {kLocalNetwork, "", kDeny, false},
      {kLocalNetwork, "/", kDeny, false},
      {kLocalNetwork | kCamera, "velquin://localhost/", kDeny, true},
      {kCamera, "velquin://localhost", kUnhandled, false},
      {0, "velquin://localhost", kUnhandled, false},
  };
  CefViewClientDelegate delegate(nullptr);
  for (const Case& c : cases) {
    const std::string what = std::to_string(c.bits) + " from '" + c.origin + "'";
    log.clear();
    CefRefPtr<RecordingPromptCallback> callback = new RecordingPromptCallback();
    EXPECT_EQ(delegate.onShowPermissionPrompt(nullptr, 1, c.origin, c.bits, callback),
              c.outcome != kUnhandled)
        << what;
    std::vector<cef_permission_request_result_t> expected;
    if (c.outcome == kAccept) expected = {CEF_PERMISSION_RESULT_ACCEPT};
    if (c.outcome == kDeny) expected = {CEF_PERMISSION_RESULT_DENY};
    EXPECT_EQ(callback->results, expected) << what;
    std::string trimmed = c.origin;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.pop_back();
    const std::string warning =
        "[Permission] deny mixed permission request from " + trimmed + " flags=" + std::to_string(c.bits);
    EXPECT_EQ(log.text().find(warning) != std::string::npos, c.warned) << what << "\n" << log.text();
  }
}

TEST(CefViewClientDelegateTest, FailedMainFrameLoadsShowTheEscapedErrorPage) {
  CefViewClientDelegate delegate(nullptr);
  struct Case {
    bool main;
    cef_errorcode_t code;
    bool page;
  };
  const Case cases[] = {
      {true, ERR_NAME_NOT_RESOLVED, true},
      {true, ERR_FAILED, true},
      {true, ERR_ABORTED, false},
      {false, ERR_NAME_NOT_RESOLVED, false},
  };
  const std::string failedUrl = "https://a.test/?q=<b>&x='1'";
  const std::string errorText = "net::ERR \"bad\" <name>";
  for (const Case& c : cases) {
    CefRefPtr<FakeFrame> frame = new FakeFrame(c.main, failedUrl);
    delegate.onLoadError(nullptr, frame, c.code, errorText, failedUrl);
    ASSERT_EQ(frame->loaded.size(), c.page ? 1u : 0u) << c.code;
    if (!c.page) continue;
    const std::string prefix = "data:text/html;base64,";
    ASSERT_EQ(frame->loaded[0].rfind(prefix, 0), 0u);
    EXPECT_EQ(
        base64Decode(frame->loaded[0].substr(prefix.size())),
        "<html><body bgcolor=\"white\"><h2>Failed to load URL https://a.test/?q=&lt;b&gt;&amp;x=&#39;1&#39; "
        "with error net::ERR &quot;bad&quot; &lt;name&gt; (" +
            std::to_string(c.code) + ").</h2></body></html>");
  }
  // Every page length: the base64 padding survives the URL encoding.
  for (const std::string text : {"", "a", "ab", "abc"}) {
    const std::string url = loadErrorPageUrl(text, "e", -2);
    EXPECT_EQ(base64Decode(url.substr(22)), "<html><body bgcolor=\"white\"><h2>Failed to load URL " + text +
                                                " with error e (-2).</h2></body></html>");
    EXPECT_EQ(url.find('%'), std::string::npos) << url;
  }
}

TEST(CefViewClientDelegateTest, TheErrorPageLoadsInThePagesFrame) {
  auto renderDelegate = std::make_shared<CefViewRenderDelegate>();  // the app holds it weakly
  CefRefPtr<CefViewApp> app = new CefViewApp(renderDelegate);
  cef::InProcessHost host(app.get());
  CefRefPtr<CefFrame> frame = host.createBrowser("https://down.test/")->GetMainFrame();
  CefViewClientDelegate delegate(nullptr);
  delegate.onLoadError(nullptr, frame, ERR_CONNECTION_REFUSED, "refused", "https://down.test/");
  EXPECT_EQ(frame->GetURL(), "https://down.test/");  // the load waits for the renderer
  host.pump();
  EXPECT_EQ(frame->GetURL(), loadErrorPageUrl("https://down.test/", "refused", ERR_CONNECTION_REFUSED));
  EXPECT_EQ(eval(host, frame, "typeof cefViewApp.call"), "function");  // a fresh context
}

TEST(CefViewClientDelegateTest, TheMainFramesUrlIsReadFromTheFrame) {
  CefViewClientDelegate delegate(nullptr);
  CefRefPtr<FakeFrame> main = new FakeFrame(true, "velquin://localhost/a");
  CefRefPtr<FakeFrame> sub = new FakeFrame(false, "https://ads.test/");
  delegate.onAddressChange(nullptr, main, "ignored");
  EXPECT_EQ(delegate.url(), "velquin://localhost/a");
  delegate.onAddressChange(nullptr, sub, "https://ads.test/");
  EXPECT_EQ(delegate.url(), "velquin://localhost/a");
  main->setUrl("");
  delegate.onAddressChange(nullptr, main, "velquin://localhost/b");
  EXPECT_EQ(delegate.url(), "");
}

TEST(CefViewClientDelegateTest, WindowedTeardownDestroysTheBrowsersOwnWindow) {
  platform::VirtualDesktop::reset();
  WNDCLASS cls;
  cls.lpszClassName = "BrowserHostWindow";
  RegisterClass(&cls);
  HWND window = CreateWindowEx(0, "BrowserHostWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
  ASSERT_TRUE(IsWindow(window));
  testing::ScratchDir dir;
  testing::CapturedLog log(dir);
  CefViewClientDelegate delegate(nullptr);

  delegate.tearDownBrowserHostView(new FakeBrowser(7, new FakeHost(window)));
  EXPECT_FALSE(IsWindow(window));
  EXPECT_NE(log.text().find("CefViewClientDelegate::tearDownBrowserHostView browserId=7 hostHwnd="),
            std::string::npos);
  // A window already gone, a host without a window, no host, no browser: nothing but the log.
  delegate.tearDownBrowserHostView(new FakeBrowser(8, new FakeHost(window)));
  delegate.tearDownBrowserHostView(new FakeBrowser(9, new FakeHost(nullptr)));
  delegate.tearDownBrowserHostView(new FakeBrowser(10, nullptr));
  delegate.tearDownBrowserHostView(nullptr);
  const std::string text = log.text();
  EXPECT_NE(text.find("browserId=8"), std::string::npos);
  EXPECT_NE(text.find("browserId=9"), std::string::npos);
  EXPECT_EQ(text.find("browserId=10"), std::string::npos);
  delegate.onBeforeClose(new FakeBrowser(11, nullptr));
  EXPECT_NE(log.text().find("CefViewClientDelegate::onBeforeClose browserId=11"), std::string::npos);
  platform::VirtualDesktop::reset();
}

// A view that records the hooks the delegate reaches.
class RecordingView : public CefWebView {
 public:
  RecordingView() : CefWebView(CefWebViewConfig{}, true) {}
  bool handleShortcutKey(int windowsKeyCode, uint32_t modifiers) override {
    calls.push_back("shortcut:" + std::to_string(windowsKeyCode) + ":" + std::to_string(modifiers));
    return windowsKeyCode == 0x74;  // F5
  }
  void onAfterCreated(int browserId) override { calls.push_back("created:" + std::to_string(browserId)); }
  void onFocusedNodeChanged(CefRefPtr<CefProcessMessage> message) override {
    calls.push_back("focus:" + std::string(message->GetArgumentList()->GetBool(0) ? "true" : "false"));
  }
  std::vector<std::string> calls;
};

TEST(CefViewClientDelegateTest, ViewCallbacksReachTheViewUntilItDetaches) {
  platform::VirtualDesktop::reset();
  RecordingView view;
  CefViewClientDelegate delegate(&view);
  CefRefPtr<CefBrowser> browser = new FakeBrowser(5, nullptr);
  CefRefPtr<CefProcessMessage> focus = CefProcessMessage::Create("FocusedNodeChanged");
  focus->GetArgumentList()->SetBool(0, true);
  const auto key = [&](cef_key_event_type_t type, int code) {
    CefKeyEvent event;
    event.type = type;
    event.windows_key_code = code;
    event.modifiers = EVENTFLAG_CONTROL_DOWN;
    bool shortcut = false;
    const bool taken = delegate.onPreKeyEvent(browser, event, nullptr, &shortcut);
    EXPECT_FALSE(shortcut);
    return taken;
  };
  EXPECT_FALSE(key(KEYEVENT_KEYUP, 0x74));
  EXPECT_FALSE(key(KEYEVENT_CHAR, 0x74));
  EXPECT_FALSE(key(KEYEVENT_RAWKEYDOWN, 'A'));
  EXPECT_TRUE(key(KEYEVENT_KEYDOWN, 0x74));
  delegate.onAfterCreated(browser);
  delegate.onFocusedNodeChanged(focus);
  EXPECT_EQ(view.calls,
            (std::vector<std::string>{"shortcut:65:4", "shortcut:116:4", "created:5", "focus:true"}));

  // The view answers geometry questions: without a window its rectangle is at least 1 by 1.
  CefRect rect{3, 4, 5, 6};
  delegate.getViewRect(browser, rect);
  EXPECT_EQ(rect, (CefRect{0, 0, 1, 1}));
  delegate.detachView();
  view.calls.clear();
  EXPECT_FALSE(key(KEYEVENT_KEYDOWN, 0x74));
  delegate.onAfterCreated(browser);
  delegate.onFocusedNodeChanged(focus);
  rect = CefRect{3, 4, 5, 6};
  delegate.getViewRect(browser, rect);
  EXPECT_EQ(rect, (CefRect{3, 4, 5, 6}));
  EXPECT_TRUE(view.calls.empty());
  platform::VirtualDesktop::reset();
}

TEST(CefViewClientDelegateTest, WithoutAViewEveryViewOperationDeclines) {
  CefViewClientDelegate delegate(nullptr);
  CefRefPtr<CefBrowser> browser = new FakeBrowser(1, nullptr);
  CefRefPtr<FakeFrame> frame = new FakeFrame(true, "velquin://localhost/");
  CefWindowInfo windowInfo;
  CefRefPtr<CefClient> client;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extra;
  CefKeyEvent key;
  key.type = KEYEVENT_RAWKEYDOWN;
  key.windows_key_code = 0x74;  // F5
  CefRect rect{3, 4, 5, 6};
  CefScreenInfo screen;
  int x = 0, y = 0;
  const bool answers[] = {
      delegate.onBeforePopup(browser, frame, 1, "https://popup.test/", "", CEF_WOD_NEW_POPUP, true, {},
                             windowInfo, client, settings, extra, nullptr),
      delegate.onPreKeyEvent(browser, key, nullptr, nullptr),
      delegate.onKeyEvent(browser, key, nullptr),
      delegate.onCursorChange(browser, nullptr, CT_HAND, {}),
      delegate.getRootScreenRect(browser, rect),
      delegate.getScreenPoint(browser, 1, 2, x, y),
      delegate.getScreenInfo(browser, screen),
      delegate.startDragging(browser, nullptr, DRAG_OPERATION_COPY, 1, 2),
      delegate.onDragEnter(browser, nullptr, DRAG_OPERATION_COPY),
      delegate.onContextMenuCommand(browser, frame, nullptr, 1, EVENTFLAG_NONE),
      delegate.onFileDialog(browser, FILE_DIALOG_OPEN, "", "", {}, {}, {}, nullptr),
      delegate.onBeforeDownload(browser, nullptr, "a.txt", nullptr),
      delegate.onBeforeBrowse(browser, frame, nullptr, true, false),
  };
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_FALSE(answers[i]) << i;
  delegate.getViewRect(browser, rect);
  EXPECT_EQ(rect, (CefRect{3, 4, 5, 6}));
  // The notifications without a view reach nothing and change nothing.
  delegate.onFocusedNodeChanged(CefProcessMessage::Create("FocusedNodeChanged"));
  delegate.onTitleChange(browser, "t");
  delegate.onAfterCreated(browser);
  delegate.onLoadingStateChange(browser, true, false, false);
  delegate.onLoadStart(browser, frame, TT_EXPLICIT);
  delegate.onLoadEnd(browser, frame, 200);
  delegate.onPaint(browser, PET_VIEW, {}, nullptr, 0, 0);
  delegate.updateDragCursor(browser, DRAG_OPERATION_MOVE);
  delegate.onImeCompositionRangeChanged(browser, {}, {});
  EXPECT_TRUE(frame->loaded.empty());
}

}  // namespace
}  // namespace cefview
