#include "cef_view/client/cef_view_client.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "cef_view/global/cef_context.h"
#include "platform/cef/src/cef_task.h"
#include "test_support.h"

namespace cefview {
namespace {

std::vector<std::string>* gEvents = nullptr;

void record(const std::string& event) {
  if (gEvents) gEvents->push_back(event);
}

class FakeFrame : public CefFrame {
 public:
  explicit FakeFrame(bool main) : main_(main) {}
  bool IsValid() override { return true; }
  bool IsMain() override { return main_; }
  bool IsFocused() override { return false; }
  CefString GetName() override { return {}; }
  CefString GetIdentifier() override { return main_ ? "main" : "sub"; }
  CefRefPtr<CefFrame> GetParent() override { return nullptr; }
  CefString GetURL() override { return {}; }
  CefRefPtr<CefBrowser> GetBrowser() override { return nullptr; }
  CefRefPtr<CefV8Context> GetV8Context() override { return nullptr; }
  void ExecuteJavaScript(const CefString&, const CefString&, int) override {}
  void SendProcessMessage(CefProcessId, CefRefPtr<CefProcessMessage>) override {}

 private:
  bool main_;
};

class FakeBrowser;

class FakeHost : public CefBrowserHost {
 public:
  FakeHost(FakeBrowser* browser, bool windowless) : browser_(browser), windowless_(windowless) {}
  CefRefPtr<CefBrowser> GetBrowser() override;
  void CloseBrowser(bool forceClose) override;
  bool IsWindowRenderingDisabled() override { return windowless_; }

 private:
  FakeBrowser* browser_;
  bool windowless_;
};

class FakeBrowser : public CefBrowser {
 public:
  FakeBrowser(int id, bool popup, bool windowless = false, bool hasHost = true)
      : id_(id), popup_(popup), host_(hasHost ? new FakeHost(this, windowless) : nullptr) {}
  bool IsValid() override { return true; }
  int GetIdentifier() override { return id_; }
  bool IsSame(CefRefPtr<CefBrowser> that) override { return that && that->GetIdentifier() == id_; }
  bool IsPopup() override { return popup_; }
  bool HasDocument() override { return true; }
  CefRefPtr<CefBrowserHost> GetHost() override { return host_; }
  CefRefPtr<CefFrame> GetMainFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFocusedFrame() override { return nullptr; }
  CefRefPtr<CefFrame> GetFrameByIdentifier(const CefString&) override { return nullptr; }
  CefRefPtr<CefFrame> GetFrameByName(const CefString&) override { return nullptr; }
  size_t GetFrameCount() override { return 0; }
  void GetFrameIdentifiers(std::vector<CefString>&) override {}
  void GetFrameNames(std::vector<CefString>&) override {}
  void dropHost() { host_ = nullptr; }  // breaks the browser-host cycle

 private:
  int id_;
  bool popup_;
  CefRefPtr<CefBrowserHost> host_;
};

CefRefPtr<CefBrowser> FakeHost::GetBrowser() {
  return browser_;
}

void FakeHost::CloseBrowser(bool forceClose) {
  record("close:" + std::to_string(browser_->GetIdentifier()) + (forceClose ? ":force" : ""));
}

std::string id(const CefRefPtr<CefBrowser>& b) {
  return std::to_string(b->GetIdentifier());
}

class RecordingDelegate : public CefViewClientDelegateInterface {
 public:
  explicit RecordingDelegate(bool answer = false) : answer_(answer) {}
  void detachView() override {}
  bool onProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    record("message:" + message->GetName().ToString());
    return answer_;
  }
  void onFocusedNodeChanged(CefRefPtr<CefProcessMessage>) override { record("focused"); }
  void onBeforeContextMenu(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                           CefRefPtr<CefMenuModel>) override {
    record("contextMenu:" + id(b));
  }
  bool onContextMenuCommand(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, CefRefPtr<CefContextMenuParams>,
                            int command, cef_event_flags_t) override {
    record("menuCommand:" + id(b) + ":" + std::to_string(command));
    return answer_;
  }
  bool onFileDialog(CefRefPtr<CefBrowser> b, cef_file_dialog_mode_t, const CefString& title, const CefString&,
                    const std::vector<CefString>&, const std::vector<CefString>&,
                    const std::vector<CefString>&, CefRefPtr<CefFileDialogCallback>) override {
    record("fileDialog:" + id(b) + ":" + title.ToString());
    return answer_;
  }
  bool onCursorChange(CefRefPtr<CefBrowser> b, CefCursorHandle, cef_cursor_type_t type,
                      const CefCursorInfo&) override {
    record("cursor:" + id(b) + ":" + std::to_string(type));
    return answer_;
  }
  bool onBeforeDownload(CefRefPtr<CefBrowser> b, CefRefPtr<CefDownloadItem>, const CefString& name,
                        CefRefPtr<CefBeforeDownloadCallback>) override {
    record("download:" + id(b) + ":" + name.ToString());
    return answer_;
  }
  void onDownloadUpdated(CefRefPtr<CefBrowser> b, CefRefPtr<CefDownloadItem>,
                         CefRefPtr<CefDownloadItemCallback>) override {
    record("downloadUpdated:" + id(b));
  }
  bool onDragEnter(CefRefPtr<CefBrowser> b, CefRefPtr<CefDragData>,
                   cef_drag_operations_mask_t mask) override {
    record("dragEnter:" + id(b) + ":" + std::to_string(mask));
    return answer_;
  }
  bool onPreKeyEvent(CefRefPtr<CefBrowser> b, const CefKeyEvent& e, CefEventHandle, bool*) override {
    record("preKey:" + id(b) + ":" + std::to_string(e.windows_key_code));
    return answer_;
  }
  bool onKeyEvent(CefRefPtr<CefBrowser> b, const CefKeyEvent& e, CefEventHandle) override {
    record("key:" + id(b) + ":" + std::to_string(e.windows_key_code));
    return answer_;
  }
  void onAcceleratedPaint(CefRefPtr<CefBrowser> b, cef_paint_element_type_t, const RectList& dirty,
                          const CefAcceleratedPaintInfo&) override {
    record("acceleratedPaint:" + id(b) + ":" + std::to_string(dirty.size()));
  }
  bool getScreenInfo(CefRefPtr<CefBrowser> b, CefScreenInfo& info) override {
    info.device_scale_factor = 2.0f;
    return answer_;
  }
  bool startDragging(CefRefPtr<CefBrowser> b, CefRefPtr<CefDragData>, cef_drag_operations_mask_t, int x,
                     int y) override {
    record("startDrag:" + id(b) + ":" + std::to_string(x) + "," + std::to_string(y));
    return answer_;
  }
  void updateDragCursor(CefRefPtr<CefBrowser> b, cef_drag_operations_mask_t op) override {
    record("dragCursor:" + id(b) + ":" + std::to_string(op));
  }
  void onImeCompositionRangeChanged(CefRefPtr<CefBrowser> b, const CefRange& range,
                                    const RectList&) override {
    record("ime:" + id(b) + ":" + std::to_string(range.from) + "-" + std::to_string(range.to));
  }
  bool onShowPermissionPrompt(CefRefPtr<CefBrowser> b, uint64_t promptId, const CefString& origin,
                              uint32_t bits, CefRefPtr<CefPermissionPromptCallback>) override {
    record("permission:" + id(b) + ":" + origin.ToString() + ":" + std::to_string(bits));
    return answer_;
  }
  bool onBeforeBrowse(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, CefRefPtr<CefRequest>, bool gesture,
                      bool redirect) override {
    record("browse:" + id(b) + (redirect ? ":redirect" : ""));
    return answer_;
  }
  void onAddressChange(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, const CefString& url) override {
    record("address:" + std::to_string(b->GetIdentifier()) + ":" + url.ToString());
  }
  void onTitleChange(CefRefPtr<CefBrowser> b, const CefString& title) override {
    record("title:" + std::to_string(b->GetIdentifier()) + ":" + title.ToString() +
           (CefCurrentlyOn(TID_UI) ? "" : ":off-ui"));
  }
  void onFrameDestroyed(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>) override {
    record("frameDestroyed:" + std::to_string(b->GetIdentifier()));
  }
  bool onBeforePopup(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, int, const CefString& url,
                     const CefString&, cef_window_open_disposition_t, bool, const CefPopupFeatures&,
                     CefWindowInfo&, CefRefPtr<CefClient>&, CefBrowserSettings&,
                     CefRefPtr<CefDictionaryValue>&, bool*) override {
    record("popup:" + std::to_string(b->GetIdentifier()) + ":" + url.ToString());
    return answer_;
  }
  void onAfterCreated(CefRefPtr<CefBrowser> b) override {
    record("created:" + std::to_string(b->GetIdentifier()));
  }
  void onBeforeClose(CefRefPtr<CefBrowser> b) override {
    record("beforeClose:" + std::to_string(b->GetIdentifier()));
  }
  void tearDownBrowserHostView(CefRefPtr<CefBrowser> b) override {
    record("tearDown:" + std::to_string(b->GetIdentifier()));
  }
  void onLoadingStateChange(CefRefPtr<CefBrowser> b, bool, bool, bool) override {
    record("loading:" + std::to_string(b->GetIdentifier()));
  }
  void onLoadStart(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, cef_transition_type_t) override {
    record("loadStart:" + std::to_string(b->GetIdentifier()));
  }
  void onLoadEnd(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, int status) override {
    record("loadEnd:" + std::to_string(b->GetIdentifier()) + ":" + std::to_string(status));
  }
  void onLoadError(CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame>, cef_errorcode_t code, const CefString&,
                   const CefString&) override {
    record("loadError:" + std::to_string(b->GetIdentifier()) + ":" + std::to_string(code));
  }
  void onPaint(CefRefPtr<CefBrowser> b, cef_paint_element_type_t, const CefRenderHandler::RectList&,
               const void*, int, int) override {
    record("paint:" + std::to_string(b->GetIdentifier()));
  }
  bool getRootScreenRect(CefRefPtr<CefBrowser>, CefRect&) override { return answer_; }
  void getViewRect(CefRefPtr<CefBrowser>, CefRect&) override { record("viewRect"); }
  bool getScreenPoint(CefRefPtr<CefBrowser>, int, int, int&, int&) override { return answer_; }
  void onPopupShow(CefRefPtr<CefBrowser>, bool) override {}
  void onPopupSize(CefRefPtr<CefBrowser>, const CefRect&) override {}
  void onRenderProcessTerminated(CefRefPtr<CefBrowser> b, cef_termination_status_t, int,
                                 const CefString&) override {
    record("terminated:" + std::to_string(b->GetIdentifier()) + (CefCurrentlyOn(TID_UI) ? "" : ":off-ui"));
  }

 private:
  bool answer_;
};

class CefViewClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents = &events_;
    cef::taskRunner(TID_UI).bindToCurrentThread();
    cef::taskRunner(TID_UI).reopen();
  }
  void TearDown() override {
    for (auto& b : browsers_) b->dropHost();
    gEvents = nullptr;
  }
  CefRefPtr<FakeBrowser> make(int id, bool popup, bool windowless = false) {
    CefRefPtr<FakeBrowser> b = new FakeBrowser(id, popup, windowless);
    browsers_.push_back(b);
    return b;
  }
  std::vector<std::string> take() { return std::exchange(events_, {}); }

  std::vector<std::string> events_;
  std::vector<CefRefPtr<FakeBrowser>> browsers_;
};

TEST_F(CefViewClientTest, ProcessMessagesRouteByName) {
  CefRefPtr<FakeBrowser> main = make(1, false);
  CefRefPtr<FakeBrowser> popup = make(2, true);
  auto focused = CefProcessMessage::Create("FocusedNodeChanged");
  auto other = CefProcessMessage::Create("CallCppFunction");

  CefRefPtr<CefViewClient> bare = new CefViewClient(nullptr);
  EXPECT_TRUE(bare->OnProcessMessageReceived(main, nullptr, PID_RENDERER, focused));
  EXPECT_FALSE(bare->OnProcessMessageReceived(main, nullptr, PID_RENDERER, other));

  CefRefPtr<CefViewClient> client = new CefViewClient(std::make_shared<RecordingDelegate>(true));
  EXPECT_TRUE(client->OnProcessMessageReceived(popup, nullptr, PID_RENDERER, focused));
  EXPECT_TRUE(take().empty());
  EXPECT_TRUE(client->OnProcessMessageReceived(main, nullptr, PID_RENDERER, focused));
  EXPECT_TRUE(client->OnProcessMessageReceived(popup, nullptr, PID_RENDERER, other));
  EXPECT_EQ(take(), (std::vector<std::string>{"focused", "message:CallCppFunction"}));
}

TEST_F(CefViewClientTest, PopupInputPaintAndNavigationCallbacksAreForwarded) {
  CefRefPtr<FakeBrowser> popup = make(5, true);
  CefRefPtr<FakeFrame> frame = new FakeFrame(false);
  CefKeyEvent key;
  key.windows_key_code = 116;
  CefCursorInfo cursorInfo;
  CefScreenInfo screenInfo;
  CefRect rect;
  int sx = 0;
  int sy = 0;
  // Every answering callback, asked of one client; without a delegate each gives false.
  auto askAll = [&](CefRefPtr<CefViewClient> c) {
    std::vector<bool> answers;
    answers.push_back(c->OnContextMenuCommand(popup, frame, nullptr, 26500, EVENTFLAG_NONE));
    answers.push_back(c->OnFileDialog(popup, FILE_DIALOG_OPEN, "Open", "", {}, {}, {}, nullptr));
    answers.push_back(c->OnCursorChange(popup, nullptr, CT_HAND, cursorInfo));
    answers.push_back(c->OnBeforeDownload(popup, nullptr, "a.bin", nullptr));
    answers.push_back(c->OnDragEnter(popup, nullptr, DRAG_OPERATION_COPY));
    answers.push_back(c->OnPreKeyEvent(popup, key, nullptr, nullptr));
    answers.push_back(c->OnKeyEvent(popup, key, nullptr));
    answers.push_back(
        c->OnShowPermissionPrompt(popup, 7, "https://x.localhost", CEF_PERMISSION_TYPE_CLIPBOARD, nullptr));
    answers.push_back(c->GetRootScreenRect(popup, rect));
    answers.push_back(c->GetScreenPoint(popup, 1, 2, sx, sy));
    answers.push_back(c->GetScreenInfo(popup, screenInfo));
    answers.push_back(c->StartDragging(popup, nullptr, DRAG_OPERATION_MOVE, 3, 4));
    answers.push_back(c->OnBeforeBrowse(popup, frame, nullptr, true, true));
    c->OnBeforeContextMenu(popup, frame, nullptr, nullptr);
    c->OnDownloadUpdated(popup, nullptr, nullptr);
    c->OnAcceleratedPaint(popup, PET_VIEW, {CefRect(0, 0, 1, 1)}, CefAcceleratedPaintInfo());
    c->UpdateDragCursor(popup, DRAG_OPERATION_LINK);
    c->OnImeCompositionRangeChanged(popup, CefRange{2, 5}, {});
    c->OnRenderProcessTerminated(popup, TS_PROCESS_OOM, 9, "oom");
    return answers;
  };

  CefRefPtr<CefViewClient> bare = new CefViewClient(nullptr);
  EXPECT_EQ(askAll(bare), std::vector<bool>(13, false));
  EXPECT_TRUE(bare->CanDownload(popup, "https://x.localhost/a.bin", "GET"));
  EXPECT_TRUE(take().empty());

  CefRefPtr<CefViewClient> client = new CefViewClient(std::make_shared<RecordingDelegate>(true));
  EXPECT_EQ(askAll(client), std::vector<bool>(13, true));
  EXPECT_EQ(screenInfo.device_scale_factor, 2.0f);
  EXPECT_EQ(take(), (std::vector<std::string>{
                        "menuCommand:5:26500", "fileDialog:5:Open", "cursor:5:2", "download:5:a.bin",
                        "dragEnter:5:1", "preKey:5:116", "key:5:116", "permission:5:https://x.localhost:16",
                        "startDrag:5:3,4", "browse:5:redirect", "contextMenu:5", "downloadUpdated:5",
                        "acceleratedPaint:5:1", "dragCursor:5:2", "ime:5:2-5", "terminated:5"}));

  // The client serves every handler role itself.
  EXPECT_EQ(client->GetContextMenuHandler().get(), static_cast<CefContextMenuHandler*>(client.get()));
  EXPECT_EQ(client->GetDialogHandler().get(), static_cast<CefDialogHandler*>(client.get()));
  EXPECT_EQ(client->GetDownloadHandler().get(), static_cast<CefDownloadHandler*>(client.get()));
  EXPECT_EQ(client->GetDragHandler().get(), static_cast<CefDragHandler*>(client.get()));
  EXPECT_EQ(client->GetKeyboardHandler().get(), static_cast<CefKeyboardHandler*>(client.get()));
  EXPECT_EQ(client->GetPermissionHandler().get(), static_cast<CefPermissionHandler*>(client.get()));
  EXPECT_EQ(client->GetLifeSpanHandler().get(), static_cast<CefLifeSpanHandler*>(client.get()));
  EXPECT_EQ(client->GetRenderHandler().get(), static_cast<CefRenderHandler*>(client.get()));
}

TEST_F(CefViewClientTest, MainBrowserPopupsAndCloseBookkeeping) {
  int32_t liveBefore = CefViewClient::liveBrowserCount();
  CefRefPtr<CefViewClient> client = new CefViewClient(std::make_shared<RecordingDelegate>());
  CefRefPtr<FakeBrowser> main = make(11, false);
  CefRefPtr<FakeBrowser> popupA = make(12, true);
  CefRefPtr<FakeBrowser> popupB = make(13, true);
  CefRefPtr<FakeBrowser> extra = make(14, false);
  CefRefPtr<FakeFrame> mainFrame = new FakeFrame(true);
  CefRefPtr<FakeFrame> subFrame = new FakeFrame(false);

  // The popup gate needs a main browser and a target.
  CefWindowInfo windowInfo;
  CefRefPtr<CefClient> popupClient;
  CefBrowserSettings settings;
  CefRefPtr<CefDictionaryValue> extraInfo;
  auto beforePopup = [&](CefRefPtr<CefBrowser> opener, const char* url) {
    return client->OnBeforePopup(opener, mainFrame, 1, url, "", CEF_WOD_NEW_POPUP, true, CefPopupFeatures(),
                                 windowInfo, popupClient, settings, extraInfo, nullptr);
  };
  EXPECT_FALSE(beforePopup(main, "https://a.localhost/"));

  for (auto& b : {main, popupA, extra, popupB}) client->OnAfterCreated(b);
  EXPECT_EQ(CefViewClient::liveBrowserCount(), liveBefore + 4);
  EXPECT_EQ(client->browser().get(), main.get());
  EXPECT_FALSE(beforePopup(popupA, ""));
  EXPECT_FALSE(beforePopup(popupA, "https://b.localhost/"));
  EXPECT_EQ(take(), (std::vector<std::string>{"created:11", "popup:11:https://b.localhost/"}));

  // Title, address and load callbacks of popups and sub-frames are filtered; the rest passes.
  client->OnTitleChange(popupA, "p");
  client->OnTitleChange(main, "m");
  client->OnAddressChange(main, subFrame, "sub");
  client->OnAddressChange(main, mainFrame, "top");
  client->OnLoadingStateChange(popupA, true, false, false);
  client->OnLoadStart(main, subFrame, TT_LINK);
  client->OnLoadStart(main, mainFrame, TT_LINK);
  client->OnLoadEnd(popupA, mainFrame, 200);
  client->OnLoadEnd(main, mainFrame, 200);
  client->OnLoadError(popupA, subFrame, ERR_ABORTED, "aborted", "x");
  client->OnLoadError(popupA, subFrame, ERR_NAME_NOT_RESOLVED, "dns", "x");
  client->OnPaint(popupA, PET_VIEW, {}, nullptr, 0, 0);
  client->OnFrameDestroyed(popupB, subFrame);
  EXPECT_EQ(take(),
            (std::vector<std::string>{"title:11:m", "address:11:top", "loadStart:11", "loadEnd:11:200",
                                      "loadError:12:-105", "paint:12", "frameDestroyed:13"}));

  // A windowed popup closes the CEF way; the windowed main browser tears down its own view.
  EXPECT_FALSE(client->DoClose(popupA));
  EXPECT_FALSE(client->closing());
  EXPECT_TRUE(client->DoClose(main));
  EXPECT_TRUE(client->closing());
  EXPECT_EQ(take(), (std::vector<std::string>{"tearDown:11"}));

  // closeAllBrowsers forces the popups and passes its flag to the main browser.
  client->closeAllBrowsers(false);
  EXPECT_EQ(take(), (std::vector<std::string>{"close:12:force", "close:13:force", "close:11"}));

  client->OnBeforeClose(popupB);
  client->OnBeforeClose(main);
  EXPECT_EQ(client->browser(), nullptr);
  client->closeAllBrowsers(true);  // the remaining popup is still listed
  client->OnBeforeClose(popupA);
  client->OnBeforeClose(extra);
  EXPECT_EQ(take(), (std::vector<std::string>{"beforeClose:11", "close:12:force"}));
  client->closeAllBrowsers(true);
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(CefViewClient::liveBrowserCount(), liveBefore);
}

TEST_F(CefViewClientTest, CloseRequestedBeforeCreationClosesTheBrowserAtOnce) {
  int32_t liveBefore = CefViewClient::liveBrowserCount();
  CefRefPtr<CefViewClient> client = new CefViewClient(std::make_shared<RecordingDelegate>());
  client->closeAllBrowsers(false);
  CefRefPtr<FakeBrowser> main = make(21, false, /*windowless=*/true);
  CefRefPtr<FakeBrowser> popup = make(22, true);
  client->OnAfterCreated(main);
  client->OnAfterCreated(popup);
  EXPECT_EQ(take(), (std::vector<std::string>{"close:21:force", "close:22:force"}));
  // An off-screen main browser closes the CEF way but is marked as closing.
  EXPECT_FALSE(client->DoClose(main));
  EXPECT_TRUE(client->closing());
  client->OnBeforeClose(popup);
  client->OnBeforeClose(main);
  EXPECT_EQ(CefViewClient::liveBrowserCount(), liveBefore);

  CefRect rect(5, 5, 5, 5);
  CefRefPtr<CefViewClient> bare = new CefViewClient(nullptr);
  bare->GetViewRect(main, rect);
  EXPECT_EQ(rect, CefRect(0, 0, 1, 1));
  rect = CefRect(5, 5, 5, 5);
  client->GetViewRect(main, rect);
  EXPECT_EQ(rect, CefRect(0, 0, 1, 1));
}

TEST_F(CefViewClientTest, CallbacksFromOtherThreadsMoveToTheUiThread) {
  CefRefPtr<CefViewClient> client = new CefViewClient(std::make_shared<RecordingDelegate>());
  CefRefPtr<FakeBrowser> main = make(31, false);
  client->OnAfterCreated(main);
  take();
  std::thread other([&] {
    client->OnTitleChange(main, "from io");
    client->OnRenderProcessTerminated(main, TS_PROCESS_CRASHED, 1, "crashed");
    client->closeAllBrowsers(true);
  });
  other.join();
  EXPECT_TRUE(take().empty());
  cef::taskRunner(TID_UI).runUntilIdle();
  EXPECT_EQ(take(), (std::vector<std::string>{"title:31:from io", "terminated:31", "close:31:force"}));
  client->OnBeforeClose(main);
}

TEST_F(CefViewClientTest, LastBrowserClosingEndsTheMessageLoop) {
  ASSERT_EQ(CefViewClient::liveBrowserCount(), 0);
  testing::ScratchDir dir;
  CefViewConfig config;
  config.cachePath = dir / "cache";
  config.logFile = dir / "tovra.log";
  ASSERT_EQ(CefContext::instance().initialize(config, nullptr, nullptr, nullptr),
            CefContext::kBrowserInitialized);
  CefRefPtr<CefViewClient> client = new CefViewClient(std::make_shared<RecordingDelegate>());
  CefRefPtr<FakeBrowser> main = make(41, false);
  CefRefPtr<FakeBrowser> popup = make(42, true);
  client->OnAfterCreated(main);
  client->OnAfterCreated(popup);
  bool timedOut = false;
  CefPostTask(TID_UI, [&] { client->OnBeforeClose(main); });
  CefPostDelayedTask(
      TID_UI, [&] { client->OnBeforeClose(popup); }, 10);
  CefPostDelayedTask(
      TID_UI,
      [&] {
        timedOut = true;
        CefContext::instance().quitMessageLoop();
      },
      10000);
  CefContext::instance().runMessageLoop();
  EXPECT_FALSE(timedOut);
  EXPECT_EQ(CefViewClient::liveBrowserCount(), 0);
  cef::taskRunner(TID_UI).close();  // drops the time-out task
  CefContext::instance().shutdown();
  EXPECT_NE(testing::readFile(dir / "tovra.log").find("CefViewClient::OnBeforeClose browserId=42"),
            std::string::npos);
}

}  // namespace
}  // namespace cefview
