// Browsers made through CefBrowserHost::CreateBrowser: creation reported to the client, the
// windowless paint contract (GetViewRect, GetScreenInfo, OnPaint of the background colour),
// recorded input and the close sequence.

#include "platform/cef/src/offscreen_browser_host.h"

#include <gtest/gtest.h>

#include "platform/cef/src/cef_task.h"
#include "platform/cef/tests/test_app.h"

namespace cef::test {
namespace {

class PaintClient : public CefClient,
                    public CefLifeSpanHandler,
                    public CefRenderHandler,
                    public CefLoadHandler {
 public:
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  CefRefPtr<CefLoadHandler> GetLoadHandler() override { return recordLoads ? this : nullptr; }
  void OnLoadingStateChange(CefRefPtr<CefBrowser>, bool isLoading, bool, bool) override {
    events.push_back(isLoading ? "loading" : "loaded");
  }
  void OnLoadStart(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, cef_transition_type_t) override {
    events.push_back("start " + frame->GetURL().ToString());
  }
  void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int status) override {
    events.push_back("end " + std::to_string(status));
  }
  void OnLoadError(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, cef_errorcode_t code, const CefString& text,
                   const CefString& url) override {
    events.push_back("error " + std::to_string(code) + " " + text.ToString() + " " + url.ToString());
  }
  CefRefPtr<CefRenderHandler> GetRenderHandler() override { return this; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    events.push_back("message " + message->GetName().ToString());
    return true;
  }
  void OnAfterCreated(CefRefPtr<CefBrowser> b) override {
    browser = b;
    events.push_back("created");
  }
  bool DoClose(CefRefPtr<CefBrowser>) override {
    events.push_back("doClose");
    return false;
  }
  void OnBeforeClose(CefRefPtr<CefBrowser>) override { events.push_back("beforeClose"); }
  void GetViewRect(CefRefPtr<CefBrowser>, CefRect& rect) override {
    events.push_back("viewRect");
    rect = view;
  }
  bool GetScreenInfo(CefRefPtr<CefBrowser>, CefScreenInfo& info) override {
    info.device_scale_factor = scale;
    return true;
  }
  void OnPaint(CefRefPtr<CefBrowser>, cef_paint_element_type_t type, const RectList& dirty,
               const void* buffer, int width, int height) override {
    events.push_back("paint " + std::to_string(width) + "x" + std::to_string(height));
    lastDirty = dirty;
    const auto* p = static_cast<const uint8_t*>(buffer);
    pixels.assign(p, p + static_cast<size_t>(width) * height * 4);
    EXPECT_EQ(type, PET_VIEW);
  }

  std::vector<std::string> events;
  bool recordLoads = false;
  CefRefPtr<CefBrowser> browser;
  CefRect view{0, 0, 3, 2};
  float scale = 1.0f;
  RectList lastDirty;
  std::vector<uint8_t> pixels;

 private:
  IMPLEMENT_REFCOUNTING(PaintClient);
};

TEST(OffscreenBrowserHostTest, PaintsTheBackgroundThroughTheRenderHandlerAndRecordsInput) {
  CefRefPtr<TestApp> app = new TestApp();
  InProcessHost host(app.get());
  CefRefPtr<PaintClient> client = new PaintClient();
  CefWindowInfo info;
  info.windowless_rendering_enabled = true;
  CefBrowserSettings settings;
  settings.background_color = 0x80FF4000;  // half-transparent orange
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(info, client.get(), "about:blank", settings, nullptr, nullptr));
  EXPECT_TRUE(client->events.empty());  // asynchronous, as in CEF
  host.pump();
  ASSERT_TRUE(client->browser);
  EXPECT_EQ(client->events, (std::vector<std::string>{"created", "viewRect", "paint 3x2"}));
  ASSERT_EQ(client->lastDirty.size(), 1u);
  EXPECT_EQ(client->lastDirty[0], CefRect(0, 0, 3, 2));
  // Premultiplied BGRA of the background: 0xFF * 0x80 / 255 rounds to 0x80, 0x40 to 0x20.
  for (size_t i = 0; i < client->pixels.size(); i += 4)
    ASSERT_EQ((std::vector<uint8_t>(client->pixels.begin() + i, client->pixels.begin() + i + 4)),
              (std::vector<uint8_t>{0x00, 0x20, 0x80, 0x80}));

  CefRefPtr<CefBrowserHost> controls = client->browser->GetHost();
  ASSERT_TRUE(controls);
  EXPECT_TRUE(controls->IsWindowRenderingDisabled());
  CefRefPtr<OffscreenBrowserHost> offscreen = OffscreenBrowserHost::of(client->browser);
  ASSERT_TRUE(offscreen);

  // Several requests before the runner runs give one paint at the device size.
  client->events.clear();
  client->view = CefRect(0, 0, 5, 3);
  client->scale = 1.5f;
  controls->WasResized();
  controls->Invalidate(PET_VIEW);
  controls->Invalidate(PET_POPUP);
  host.pump();
  EXPECT_EQ(client->events, (std::vector<std::string>{"viewRect", "paint 8x5"}));
  // Hidden browsers do not paint; showing them paints again.
  client->events.clear();
  controls->WasHidden(true);
  controls->Invalidate(PET_VIEW);
  host.pump();
  EXPECT_TRUE(client->events.empty());
  controls->WasHidden(false);
  host.pump();
  EXPECT_EQ(client->events, (std::vector<std::string>{"viewRect", "paint 8x5"}));

  offscreen->clearCalls();
  CefMouseEvent event;
  event.x = 4;
  event.y = 7;
  controls->SendMouseClickEvent(event, CefBrowserHost::MBT_RIGHT, true, 2);
  controls->SendMouseWheelEvent(event, -120, 0);
  controls->SetFocus(true);
  ASSERT_EQ(offscreen->calls().size(), 3u);
  EXPECT_EQ(offscreen->calls()[0].name, "SendMouseClickEvent");
  EXPECT_EQ(offscreen->calls()[0].button, CefBrowserHost::MBT_RIGHT);
  EXPECT_TRUE(offscreen->calls()[0].flag);
  EXPECT_EQ(offscreen->calls()[0].count, 2);
  EXPECT_EQ(offscreen->calls()[1].deltaX, -120);
  EXPECT_TRUE(offscreen->focused());

  // Renderer messages of this browser go to its own client.
  host.runScript(host.rendererBrowser(client->browser)->GetMainFrame(), "1");
  client->events.clear();
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("Hello");
  host.rendererBrowser(client->browser)->GetMainFrame()->SendProcessMessage(PID_BROWSER, message);
  host.pump();
  EXPECT_EQ(client->events, (std::vector<std::string>{"message Hello"}));

  client->events.clear();
  controls->CloseBrowser(true);
  controls->CloseBrowser(true);
  host.pump();
  EXPECT_EQ(client->events, (std::vector<std::string>{"doClose", "beforeClose"}));
  EXPECT_FALSE(client->browser->IsValid());
  controls->Invalidate(PET_VIEW);
  host.pump();
  EXPECT_EQ(client->events.size(), 2u);
}

TEST(OffscreenBrowserHostTest, WindowedBrowsersNeverPaintAndNoHostRefusesCreation) {
  CefRefPtr<PaintClient> client = new PaintClient();
  EXPECT_FALSE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), "about:blank",
                                             CefBrowserSettings(), nullptr, nullptr));
  CefRefPtr<TestApp> app = new TestApp();
  InProcessHost host(app.get());
  ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), "about:blank",
                                            CefBrowserSettings(), nullptr, nullptr));
  host.pump();
  EXPECT_EQ(client->events, (std::vector<std::string>{"created"}));
  EXPECT_FALSE(client->browser->GetHost()->IsWindowRenderingDisabled());
  client->browser->GetHost()->WasResized();
  host.pump();
  EXPECT_EQ(client->events.size(), 1u);
}

TEST(OffscreenBrowserHostTest, CreatedBrowsersLoadTheirUrlAndReportTheLoad) {
  CefRefPtr<TestApp> app = new TestApp();
  InProcessHost host(app.get());
  struct Case {
    std::string url;
    std::vector<std::string> events;
  };
  const std::string page = "data:text/html,<title>T</title><script>window.ran = 7</script>";
  const Case cases[] = {
      {page, {"created", "loading", "start " + page, "end 200", "loaded"}},
      {"about:blank", {"created", "loading", "start about:blank", "end 0", "loaded"}},
      {"nowhere://x/",
       {"created", "loading", "start nowhere://x/", "error -2 net::ERR_FAILED nowhere://x/", "loaded"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    CefRefPtr<PaintClient> client = new PaintClient();
    client->recordLoads = true;
    ASSERT_TRUE(CefBrowserHost::CreateBrowser(CefWindowInfo(), client.get(), c.url, CefBrowserSettings(),
                                              nullptr, nullptr));
    for (int i = 0; i < 20 && (client->events.empty() || client->events.back() != "loaded"); ++i) {
      host.pump();
      host.advance(10);
    }
    EXPECT_EQ(client->events, c.events);
    if (c.url == page) {
      CefRefPtr<CefV8Value> ran;
      ASSERT_TRUE(host.runScript(host.rendererBrowser(client->browser)->GetMainFrame(),
                                 "window.ran + document.title", CefString(), 1, &ran));
      EXPECT_EQ(ran->GetStringValue().ToString(), "7T");
    }
  }
}

}  // namespace
}  // namespace cef::test
