// The page's client delegate and web view: which renderer messages are taken and what they do,
// the canvas announcements and geometry, the storage listeners of a page's life, the messages
// sent to the renderer, and the view's zoom, colour, canvas scale, shortcuts and overlay tests.

#include "tovra_client_delegate.h"

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "app/file_storage_handler.h"
#include "page_fakes.h"
#include "platform/cef/src/cef_task.h"
#include "tovra_web_view.h"
#include "view_controller.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

using testing::PageBrowser;
using testing::PageFrame;
using testing::RecordingHost;

const std::string kEditorUrl = "velquin://localhost/file/42";
const std::string kTitlebarUrl = "velquin://localhost/titlebar.html";
constexpr int kBrowserId = 7;

using Arg = std::variant<bool, int, double, std::string>;

struct PresenterLog {
  std::vector<CanvasFrameInfo> frames;
  std::vector<CanvasRect> rects;
  std::vector<float> ratios;
  std::vector<int> colorModes;
  std::vector<float> scales;
};

class RecordingPresenter : public CanvasPresenter {
 public:
  explicit RecordingPresenter(PresenterLog* log) : log_(log) {}
  bool initialize() override { return true; }
  void onCanvasFrame(const CanvasFrameInfo& frame) override { log_->frames.push_back(frame); }
  void setCanvasRect(const CanvasRect& rect) override { log_->rects.push_back(rect); }
  void setCanvasScaleRatio(float ratio) override { log_->ratios.push_back(ratio); }
  void setDeviceScaleFactor(float scale) override { log_->scales.push_back(scale); }
  void setColorMode(int dark) override { log_->colorModes.push_back(dark); }
  void setBackgroundFillFraction(float) override {}
  void resize(int32_t, int32_t) override {}

 private:
  PresenterLog* log_;
};

// Lists handle 0x1234 of the renderer (pid 4242) behind browser 7 and 0x9999 of browser 8's.
class ListedHandles : public CanvasHandleRegistry {
 public:
  bool isRendererHandle(int32_t browserId, uint64_t handle, int32_t pid) const override {
    return (browserId == kBrowserId && handle == 0x1234 && pid == 4242) ||
           (browserId == 8 && handle == 0x9999 && pid == 5151);
  }
};

// One page: a windowed view with a recording presenter, its delegate bound to its browser.
struct Page {
  std::shared_ptr<TovraWebView> view;
  CefRefPtr<PageBrowser> browser;
  CefRefPtr<PageFrame> main;
  CefRefPtr<PageFrame> sub;
  TovraClientDelegate* delegate = nullptr;
  PresenterLog presenter;

  Page(const std::string& url, ViewController* owner, int id = kBrowserId, HWND parent = nullptr) {
    setCanvasPresenterFactory(
        [this](HWND, int32_t, int32_t) { return std::make_unique<RecordingPresenter>(&presenter); });
    cefview::CefWebViewConfig config;
    config.url = url;
    config.width = 800;
    config.height = 600;
    view = std::make_shared<TovraWebView>(config, parent, owner, false, true);
    view->createCefBrowser();
    setCanvasPresenterFactory(nullptr);
    browser = new PageBrowser(id);
    main = new PageFrame(browser.get(), url, true);
    sub = new PageFrame(browser.get(), url, false);
    browser->main = main;
    view->client()->OnAfterCreated(browser.get());
    delegate = dynamic_cast<TovraClientDelegate*>(view->clientDelegate());
  }

  bool send(const std::string& name, std::vector<Arg> args = {}, CefRefPtr<CefFrame> frame = nullptr,
            CefProcessId source = PID_RENDERER, CefRefPtr<CefBrowser> from = nullptr) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    for (size_t i = 0; i < args.size(); ++i) setValue(message->GetArgumentList(), i, args[i]);
    return delegate->onProcessMessageReceived(from ? from : browser.get(), frame ? frame : main.get(), source,
                                              message);
  }

  static void setValue(CefRefPtr<CefListValue> list, size_t i, const Arg& v) {
    switch (v.index()) {
      case 0:
        list->SetBool(i, std::get<bool>(v));
        break;
      case 1:
        list->SetInt(i, std::get<int>(v));
        break;
      case 2:
        list->SetDouble(i, std::get<double>(v));
        break;
      default:
        list->SetString(i, std::get<std::string>(v));
        break;
    }
  }
};

class ClientDelegateTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    cef::taskRunner(TID_UI).bindToCurrentThread();
    setCanvasHandleRegistry(std::make_shared<ListedHandles>());
  }
  void TearDown() override {
    setCanvasHandleRegistry(nullptr);
    WindowsTest::TearDown();
  }
};

TEST_F(ClientDelegateTest, MessagesFromElsewhereAreTakenWithoutEffect) {
  Page page(kEditorUrl, nullptr);
  ASSERT_NE(page.delegate, nullptr);
  ASSERT_EQ(page.delegate->browserId(), kBrowserId);
  CefRefPtr<PageBrowser> other = new PageBrowser(9);
  CefRefPtr<PageFrame> foreign = new PageFrame(page.browser.get(), "velquin://localhost/file/43", true);
  CefRefPtr<PageFrame> stale = new PageFrame(page.browser.get(), kEditorUrl, true);
  stale->valid = false;
  CefRefPtr<PageFrame> otherFrame = new PageFrame(other.get(), kEditorUrl, true);
  const std::vector<Arg> render = {double(0x1234), 4242};
  struct Case {
    const char* what;
    CefRefPtr<CefFrame> frame;
    CefProcessId source;
    CefRefPtr<CefBrowser> from;
  } cases[] = {
      {"browser process", page.main.get(), PID_BROWSER, nullptr},
      {"subframe", page.sub.get(), PID_RENDERER, nullptr},
      {"another document's frame", foreign.get(), PID_RENDERER, nullptr},
      {"invalid frame", stale.get(), PID_RENDERER, nullptr},
      {"another browser's frame", otherFrame.get(), PID_RENDERER, nullptr},
      {"another browser", page.main.get(), PID_RENDERER, other.get()},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(page.send("Velquin_Render", render, c.frame, c.source, c.from)) << c.what;
    EXPECT_TRUE(page.presenter.frames.empty()) << c.what;
  }
  EXPECT_TRUE(page.send("Velquin_Render", render));
  EXPECT_EQ(page.presenter.frames.size(), 1u);
}

// A page announces a handle and a pid; only a texture its own renderer published is opened.
TEST_F(ClientDelegateTest, CanvasFrameOpensOnlyTheRenderersOwnHandles) {
  Page page(kEditorUrl, nullptr);
  const double big = 18446744073709551615.0;  // rounds to 2^64: out of range
  struct Case {
    const char* what;
    std::vector<Arg> args;
    bool delivered;
    uint64_t generation;
  } cases[] = {
      {"one argument", {double(0x1234)}, false, 0},
      {"listed handle, no generation", {double(0x1234), 4242}, true, 0},
      {"listed handle with generation",
       {double(0x1234), 4242, 9007199254740993.0},
       true,
       9007199254740992ull},
      {"generation 2^63 keeps its value", {double(0x1234), 4242, 9223372036854775808.0}, true, 1ull << 63},
      {"generation out of range", {double(0x1234), 4242, big}, true, 0},
      {"fractional handle truncates", {4660.75, 4242}, true, 0},
      {"unlisted handle", {double(0x4321), 4242}, false, 0},
      {"listed handle, another pid", {double(0x1234), 4243}, false, 0},
      {"another page's handle and pid", {double(0x9999), 5151}, false, 0},
  };
  for (const Case& c : cases) {
    page.presenter.frames.clear();
    EXPECT_TRUE(page.send("Velquin_Render", c.args)) << c.what;
    ASSERT_EQ(page.presenter.frames.size(), c.delivered ? 1u : 0u) << c.what;
    if (c.delivered) {
      EXPECT_EQ(page.presenter.frames[0].handle, 0x1234u) << c.what;
      EXPECT_EQ(page.presenter.frames[0].pid, 4242) << c.what;
      EXPECT_EQ(page.presenter.frames[0].generation, c.generation) << c.what;
    }
  }
  // Without a registry nothing is opened.
  setCanvasHandleRegistry(nullptr);
  page.presenter.frames.clear();
  page.send("Velquin_Render", {double(0x1234), 4242});
  EXPECT_TRUE(page.presenter.frames.empty());
}

TEST_F(ClientDelegateTest, CanvasGeometry) {
  struct Case {
    const char* json;
    bool applied;  // reached the presenter
    bool present;  // the view holds a rectangle
    RECT rect;
    float scale;  // the view's page ratio afterwards
  } cases[] = {
      {R"({"x":10,"y":20,"width":300,"height":200})", true, true, {10, 20, 310, 220}, 0.0f},
      {R"({"x":10.9,"y":-3.5,"width":300.2,"height":200})", true, true, {10, -3, 310, 197}, 0.0f},
      {R"({"x":-5,"y":0,"width":10,"height":10,"devicePixelRatio":2})", true, true, {-5, 0, 5, 10}, 2.0f},
      {R"({"x":2147483637,"y":0,"width":10,"height":1})", true, true, {2147483637, 0, INT32_MAX, 1}, 0.0f},
      {R"({"x":2147483638,"y":0,"width":10,"height":1})", false, false, {}, 0.0f},
      {R"({"x":0,"y":0,"width":1,"height":1,"devicePixelRatio":64})", true, true, {0, 0, 1, 1}, 64.0f},
      {R"({"x":0,"y":0,"width":0,"height":50,"devicePixelRatio":2})", true, false, {}, 0.0f},
      {R"({"x":0,"y":0,"width":1,"height":1,"devicePixelRatio":64.5})", false, false, {}, 0.0f},
      {R"({"x":0,"y":0,"width":1,"height":1,"devicePixelRatio":0})", false, false, {}, 0.0f},
      {R"({"x":0,"y":0,"width":1,"height":1,"devicePixelRatio":-1})", false, false, {}, 0.0f},
      {R"({"x":0,"y":0,"width":1,"height":1,"devicePixelRatio":"2"})", false, false, {}, 0.0f},
      {R"({"x":0,"y":0,"width":1})", false, false, {}, 0.0f},
      {R"({"x":"0","y":0,"width":1,"height":1})", false, false, {}, 0.0f},
      {R"({"x":0,"y":0,"width":1e12,"height":1})", false, false, {}, 0.0f},
      {R"([1,2,3])", false, false, {}, 0.0f},
      {R"({"x":0,)", false, false, {}, 0.0f},
  };
  for (const Case& c : cases) {
    Page page(kEditorUrl, nullptr);
    page.view->setDeviceScaleFactor(1.0f);
    EXPECT_TRUE(page.send("onCanvasSizeChanged", {std::string(c.json)})) << c.json;
    EXPECT_EQ(page.presenter.rects.size(), c.applied ? 1u : 0u) << c.json;
    if (c.applied) {
      EXPECT_EQ(page.presenter.rects[0].cornerRadius, 12.0f) << c.json;
    }
    EXPECT_EQ(page.view->hasCanvasRect(), c.present) << c.json;
    const RECT& r = page.view->canvasRect();
    EXPECT_EQ(std::make_tuple(r.left, r.top, r.right, r.bottom),
              std::make_tuple(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom))
        << c.json;
    EXPECT_EQ(page.view->canvasScale(), c.scale) << c.json;
  }
}

TEST_F(ClientDelegateTest, BridgeCallsAndTabIdsAreCheckedBeforeAdmission) {
  ViewController controller(nullptr);
  ASSERT_TRUE(controller.initialize(1200, 800));
  Page editor(kEditorUrl, &controller);
  Page titlebar(kTitlebarUrl, &controller, 8);
  struct Case {
    const char* what;
    Page* page;
    std::string name;
    std::vector<Arg> args;
    bool result;
    size_t jsCalls;  // answers sent back to the page
  } cases[] = {
      {"bridge call with three arguments",
       &editor,
       "CallCppFunction",
       {std::string("fileStorage"), std::string("{}"), 1},
       true,
       0},
      {"bridge call with empty call id",
       &editor,
       "CallCppFunction",
       {std::string("fileStorage"), std::string("{}"), 1, std::string()},
       true,
       0},
      {"bridge call with mistyped id",
       &editor,
       "CallCppFunction",
       {std::string("fileStorage"), std::string("{}"), 1.0, std::string("c1")},
       true,
       0},
      {"bridge call of renameTab",
       &titlebar,
       "CallCppFunction",
       {std::string("renameTab"), std::string(R"({"id":1})"), 1, std::string("c1")},
       true,
       0},
      {"renameTab, fractional id",
       &titlebar,
       "renameTab",
       {std::string(R"({"id":3.5,"name":"x"})")},
       true,
       0},
      {"renameTab, string id", &titlebar, "renameTab", {std::string(R"({"id":"3","name":"x"})")}, true, 0},
      {"renameTab, not JSON", &titlebar, "renameTab", {std::string("{")}, true, 0},
      {"renameTab from the title bar is answered",
       &titlebar,
       "renameTab",
       {std::string(R"({"id":0,"name":"Home","url":"x"})")},
       true,
       1},
      {"renameTab of another document",
       &editor,
       "renameTab",
       {std::string(R"({"id":43,"name":"x"})")},
       true,
       0},
      {"renameTab of the page's own document is not answered",
       &editor,
       "renameTab",
       {std::string(R"({"id":42,"name":"x","url":"x"})")},
       true,
       0},
      {"other answers go to every page",
       &titlebar,
       "doQuery",
       {std::string(R"({"name":"getTabsConfig"})")},
       true,
       1},
      {"not admitted for a document page",
       &editor,
       "doQuery",
       {std::string(R"({"name":"getTabsConfig"})")},
       true,
       0},
      {"admitted, no argument", &titlebar, "doQuery", {}, false, 0},
  };
  for (const Case& c : cases) {
    c.page->main->sent.clear();
    EXPECT_EQ(c.page->send(c.name, c.args), c.result) << c.what;
    EXPECT_EQ(c.page->main->jsCalls().size(), c.jsCalls) << c.what;
  }
  EXPECT_EQ(titlebar.main->jsCalls().empty(), true);
  // A page without an owner reports a controller-only message as not handled.
  Page alone(kTitlebarUrl, nullptr, 8);
  EXPECT_FALSE(alone.send("doQuery", {std::string(R"({"name":"getTabsConfig"})")}));
}

TEST_F(ClientDelegateTest, StorageListenersLiveAsLongAsTheirPage) {
  Page first(kEditorUrl, nullptr);
  Page second(kTitlebarUrl, nullptr, 8);
  auto updates = [](Page& p) {
    size_t n = 0;
    for (const auto& call : p.main->jsCalls()) n += call.first == "fileStorage_onUpdate";
    return n;
  };
  // The first page stores through its bridge function "fileStorage".
  auto store = [&](const char* value) {
    const std::string request =
        std::string(
            R"({"function":"saveFile","fileName":"web_local_storage.json","content":{"themeMode":")") +
        value + "\"}}";
    EXPECT_TRUE(first.send("CallCppFunction", {std::string("fileStorage"), request, 1, std::string("c1")}));
    ASSERT_EQ(first.main->sent.back().name, "ExecuteJsCallback");
    EXPECT_EQ(first.main->sent.back().args->GetString(1).ToString(), "success");
  };
  EXPECT_TRUE(first.send("Velquin_RegisterFileStorageListener", {std::string(kWebStorageFileName)}));
  EXPECT_TRUE(second.send("Velquin_RegisterFileStorageListener", {std::string(kWebStorageFileName)}));
  EXPECT_TRUE(second.send("Velquin_RegisterSessionStorageListener", {42}));
  store("dark");
  EXPECT_EQ(updates(first), 1u);
  EXPECT_EQ(updates(second), 1u);
  for (const auto& call : second.main->jsCalls()) EXPECT_NE(call.first, "sessionStorage_onUpdate");

  // A jump inside the document keeps the listener; leaving the document ends it at once.
  const int64_t before = first.delegate->lifetime();
  CefRefPtr<CefRequest> jump = CefRequest::Create();
  jump->SetURL(kEditorUrl + "#section");
  EXPECT_FALSE(first.delegate->onBeforeBrowse(first.browser.get(), first.main.get(), jump, false, false));
  EXPECT_EQ(first.delegate->lifetime(), before);
  CefRefPtr<CefRequest> reload = CefRequest::Create();
  reload->SetURL(kEditorUrl);
  EXPECT_FALSE(first.delegate->onBeforeBrowse(first.browser.get(), first.main.get(), reload, false, false));
  EXPECT_EQ(first.delegate->lifetime(), before + 1);
  store("light");
  EXPECT_EQ(updates(first), 1u);
  EXPECT_EQ(updates(second), 2u);
  FileStorageHandler::instance().removeListeners(first.view.get());
  FileStorageHandler::instance().removeListeners(second.view.get());
}

LRESULT plainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProc(window, message, wParam, lParam);
}

TEST_F(ClientDelegateTest, MessagesToTheRenderer) {
  // Without a view window there is no screen information and no size message.
  Page hidden(kEditorUrl, nullptr);
  hidden.main->sent.clear();
  CefRect rect;
  hidden.delegate->getViewRect(hidden.browser.get(), rect);
  EXPECT_TRUE(hidden.main->sent.empty());

  HWND parent = testing::resetDesktopWithWindow("TovraDelegateTestParent", plainProc, WS_OVERLAPPEDWINDOW,
                                                RECT{0, 0, 1000, 800});
  Page page(kEditorUrl, nullptr, kBrowserId, parent);
  page.view->resize(0, 0, 800, 600);
  page.view->setDeviceScaleFactor(1.5f);
  page.main->sent.clear();
  page.delegate->getViewRect(page.browser.get(), rect);
  page.delegate->getViewRect(page.browser.get(), rect);
  ASSERT_EQ(page.main->names(),
            (std::vector<std::string>{"Velquin_SurfaceSizeChange", "Velquin_SurfaceSizeChange"}));
  EXPECT_EQ(page.main->sent[0].args->GetInt(0), static_cast<int>(rect.width * 1.5f));
  EXPECT_EQ(page.main->sent[0].args->GetInt(1), static_cast<int>(1.5f * rect.height));
  page.main->sent.clear();
  page.delegate->onLoadEnd(page.browser.get(), page.sub.get(), 200);
  EXPECT_TRUE(page.main->sent.empty());
  EXPECT_EQ(page.sub->names(), std::vector<std::string>{"OnLoadEndNotification"});
  page.delegate->onLoadEnd(page.browser.get(), page.main.get(), 200);
  EXPECT_EQ(page.main->names().at(0), "OnLoadEndNotification");
}

TEST_F(ClientDelegateTest, LifetimeEndsWithTheOwnBrowserOnly) {
  Page page(kEditorUrl, nullptr);
  CefRefPtr<PageBrowser> other = new PageBrowser(9);
  const int64_t start = page.delegate->lifetime();
  page.delegate->onRenderProcessTerminated(other.get(), TS_PROCESS_CRASHED, 1, "x");
  page.delegate->onBeforeClose(other.get());
  page.delegate->onFrameDestroyed(page.browser.get(), page.sub.get());
  EXPECT_EQ(page.delegate->lifetime(), start);
  page.delegate->onFrameDestroyed(page.browser.get(), page.main.get());
  EXPECT_EQ(page.delegate->lifetime(), start + 1);
}

// ---------------------------------------------------------------------------------------------
// The web view

TEST_F(ClientDelegateTest, ZoomColourAndCanvasScale) {
  Page page(kEditorUrl, nullptr);
  RecordingHost* host = page.browser->host();
  struct Zoom {
    float factor;
    float stored;
    double level;
  } zooms[] = {{1.2f, 1.2f, 1.0},  {1.0f, 1.0f, 0.0},     {1.44f, 1.44f, 2.0}, {0.0f, 1.0f, 0.0},
               {-2.0f, 1.0f, 0.0}, {INFINITY, 1.0f, 0.0}, {NAN, 1.0f, 0.0}};
  for (const Zoom& z : zooms) {
    page.view->setZoomFactor(z.factor);
    EXPECT_EQ(page.view->zoomFactor(), z.stored) << z.factor;
    EXPECT_NEAR(host->level, z.level, 1e-5) << z.factor;
  }
  page.view->setZoomFactor(1.2f);
  const int sets = host->sets;
  page.view->applyZoomLevel();
  EXPECT_EQ(host->sets, sets);  // already at level 1: the host is not touched

  for (auto [mode, dark] : std::vector<std::pair<std::string, bool>>{
           {"dark", true}, {"Dark", false}, {"dark ", false}, {"light", false}}) {
    page.view->setColorMode(mode);
    EXPECT_EQ(page.view->darkMode(), dark) << mode;
    EXPECT_EQ(page.presenter.colorModes.back(), dark ? 1 : 0) << mode;
  }

  page.view->setDeviceScaleFactor(1.25f);
  page.presenter.ratios.clear();
  page.view->setCanvasScale(2.0f);
  EXPECT_EQ(page.view->canvasScale(), 2.0f);
  ASSERT_EQ(page.presenter.ratios.size(), 1u);
  EXPECT_FLOAT_EQ(page.presenter.ratios[0], 1.6f);
  for (float bad : {0.0f, -1.0f, INFINITY, NAN}) page.view->setCanvasScale(bad);
  EXPECT_EQ(page.view->canvasScale(), 2.0f);
  EXPECT_EQ(page.presenter.ratios.size(), 1u);
}

TEST_F(ClientDelegateTest, Shortcuts) {
  ViewController controller(nullptr);
  Page page(kEditorUrl, &controller);
  CefRefPtr<CefProcessMessage> focus = CefProcessMessage::Create("FocusedNodeChanged");
  focus->GetArgumentList()->SetBool(0, true);
  focus->GetArgumentList()->SetBool(1, true);
  page.view->onFocusedNodeChanged(focus);
  ASSERT_TRUE(page.view->textInputElementFocused());
  struct Case {
    int key;
    uint32_t modifiers;
    bool handled;
    const char* script;  // the script run in the page, or null
  } cases[] = {
      {'R', EVENTFLAG_CONTROL_DOWN, false, nullptr},
      {'C', EVENTFLAG_CONTROL_DOWN | EVENTFLAG_ALT_DOWN, true, "altKey:true,shiftKey:false"},
      {'C', EVENTFLAG_CONTROL_DOWN | EVENTFLAG_SHIFT_DOWN, true, "altKey:false,shiftKey:true"},
      {'C', 0, false, nullptr},
      {'A', EVENTFLAG_CONTROL_DOWN, false, nullptr},
  };
  for (const Case& c : cases) {
    page.main->scripts.clear();
    EXPECT_EQ(page.view->handleShortcutKey(c.key, c.modifiers), c.handled) << c.key;
    if (c.script) {
      ASSERT_EQ(page.main->scripts.size(), 1u);
      EXPECT_NE(page.main->scripts[0].find(c.script), std::string::npos) << page.main->scripts[0];
      EXPECT_EQ(page.main->scripts[0],
                copyKeyScript(c.modifiers & EVENTFLAG_ALT_DOWN, c.modifiers & EVENTFLAG_SHIFT_DOWN));
    } else {
      EXPECT_TRUE(page.main->scripts.empty()) << c.key;
    }
  }
  // One argument: the bridge element is no longer focused, and Ctrl+C goes to the base.
  CefRefPtr<CefProcessMessage> blur = CefProcessMessage::Create("FocusedNodeChanged");
  blur->GetArgumentList()->SetBool(0, true);
  page.view->onFocusedNodeChanged(blur);
  EXPECT_FALSE(page.view->textInputElementFocused());
  page.main->scripts.clear();
  EXPECT_FALSE(page.view->handleShortcutKey('C', EVENTFLAG_CONTROL_DOWN));
  EXPECT_TRUE(page.main->scripts.empty());
}

TEST_F(ClientDelegateTest, NotificationsToThePage) {
  Page page(kTitlebarUrl, nullptr, 8);
  page.main->sent.clear();
  page.view->setCanvasVisibility(false);
  page.view->notifyWindowState(R"({"isMaximized":true})");
  ASSERT_EQ(page.main->sent.size(), 2u);
  EXPECT_EQ(page.main->sent[0].name, "Velquin_CanvasVisibility");
  EXPECT_FALSE(page.main->sent[0].args->GetBool(0));
  EXPECT_EQ(
      page.main->jsCalls(),
      (std::vector<std::pair<std::string, std::string>>{{"getWindowState", R"({"isMaximized":true})"}}));
  page.main->sent.clear();
  page.view->notifyStorageUpdate(kWebStorageFileName, "{}", true);
  page.main->url = "https://elsewhere.example/";
  page.view->notifyStorageUpdate(kWebStorageFileName, "{}", false);
  EXPECT_EQ(page.main->jsCalls(),
            (std::vector<std::pair<std::string, std::string>>{{"sessionStorage_onUpdate", "{}"}}));
}

TEST_F(ClientDelegateTest, OverlayGeometry) {
  Page page(kTitlebarUrl, nullptr, 8);
  struct Case {
    float zoom, scale;
    RECT interactive;
    POINT p;
    bool passThrough, inside;
  } cases[] = {
      {1.0f, 2.0f, {0, 0, 0, 0}, {10, 91}, false, false},
      {1.0f, 2.0f, {0, 0, 0, 0}, {10, 92}, true, false},
      {1.0f, 1.5f, {100, 0, 300, 80}, {500, 95}, false, false},
      {1.0f, 1.5f, {100, 0, 300, 80}, {500, 96}, true, false},
      {1.0f, 1.5f, {100, 0, 300, 80}, {90, 94}, false, true},
      {1.0f, 1.5f, {100, 0, 300, 80}, {84, 94}, false, false},
      {0.0f, 0.0f, {0, 0, 0, 0}, {0, 45}, false, false},
      {0.0f, 0.0f, {0, 0, 0, 0}, {0, 46}, true, false},
  };
  for (const Case& c : cases) {
    page.view->setZoomFactor(c.zoom);
    page.view->setDeviceScaleFactor(c.scale);
    page.view->interactiveRect = c.interactive;
    EXPECT_EQ(page.view->isPassThrough(c.p), c.passThrough) << c.p.x << "," << c.p.y;
    EXPECT_EQ(page.view->isInInteractiveRect(c.p), c.inside) << c.p.x << "," << c.p.y;
  }
}

}  // namespace
}  // namespace tovra
