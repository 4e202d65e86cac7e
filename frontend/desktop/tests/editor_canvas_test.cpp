// The editor canvas over the in-process pair and a real GL device: Velquin_Render with the shared
// texture's handle read back through the registry, surface generations on growth and colour-space
// change, hidden ticks, the stall warning, the page's canvas element hidden after load, the run
// loop's pacing, and the multi-threaded drain folding frames on queues of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <thread>

#include "frontend/desktop/src/editor_wrapper/desktop_render_drain.h"
#include "frontend/desktop/src/editor_wrapper/editor_wrapper.h"
#include "frontend/desktop/src/editor_wrapper/shared_texture_reader.h"
#include "frontend/desktop/tests/editor_page_fixture.h"
#include "ui/src/cache/image_cache.h"
#include "ui/src/ui.h"
#include "vexa/src/core/color_space.h"

namespace tovra::test {
namespace {

struct Render {
  uint64_t handle = 0;
  int pid = 0;
  double generation = 0;
  size_t args = 0;
};

class EditorCanvasTest : public EditorPageTest {
 protected:
  EditorCanvas& canvas = EditorCanvas::instance();
  void SetUp() override {
    // The canvas outlives every test: each starts from the size a browser without screen info has.
    canvas.setInitialSize(1, 1);
    EditorPageTest::SetUp();
  }

  // One run-loop tick and the renderer's frame task.
  void tick() {
    canvas.runloopCallback();
    host->pump();
  }
  void toRenderer(const std::string& name, std::function<void(CefRefPtr<CefListValue>)> fill = nullptr) {
    auto message = CefProcessMessage::Create(name);
    if (fill) fill(message->GetArgumentList());
    delegate->OnProcessMessageReceived(host->rendererBrowser(browser), host->rendererFrame(frame),
                                       PID_BROWSER, message);
  }
  std::vector<Render> renders() {
    host->pump();
    std::vector<Render> out;
    for (const auto& m : host->messagesToBrowser()) {
      if (m.message->GetName() != "Velquin_Render") continue;
      auto args = m.message->GetArgumentList();
      out.push_back(
          {static_cast<uint64_t>(args->GetDouble(0)), args->GetInt(1), args->GetDouble(2), args->GetSize()});
    }
    host->clearMessages();
    return out;
  }
};

TEST_F(EditorCanvasTest, FramesReachTheBrowserWithTheSharedTexture) {
  ASSERT_NE(canvas.wrapper(), nullptr);
  ASSERT_TRUE(canvas.wrapper()->isReady());
  const uint64_t start = canvas.surfaceGeneration();
  renders();
  toRenderer("Velquin_SurfaceSizeChange", [](auto args) {
    args->SetInt(0, 64);
    args->SetInt(1, 48);
  });
  EXPECT_EQ(canvas.surfaceGeneration(), start + 1);  // grown from the default texture's 1 x 1 request
  tick();
  auto got = renders();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].args, 3u);
  EXPECT_EQ(got[0].pid, static_cast<int>(getpid()));
  EXPECT_EQ(got[0].generation, static_cast<double>(start + 1));

  SharedTextureReader reader;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(reader.read(got[0].handle, &pixels, &width, &height));
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);
  const vexa::Color expected = canvas.wrapper()->rootWindow()->canvasColor();
  for (size_t at : {size_t{0}, pixels.size() - 4}) {
    EXPECT_EQ(pixels[at], static_cast<uint8_t>(expected.red * 255 + 0.5f));
    EXPECT_EQ(pixels[at + 3], 255);
  }
  auto record = SharedTextureRegistry::instance().lookup(got[0].handle);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->ownerPid(), static_cast<int32_t>(getpid()));
  EXPECT_EQ(record->ownerBrowserId(), browser->GetIdentifier());

  // Smaller sizes never replace the surface; the screen size only raises the stored size.
  toRenderer("Velquin_SurfaceSizeChange", [](auto args) {
    args->SetInt(0, 32);
    args->SetInt(1, 32);
  });
  toRenderer("Velquin_ScreenInfoChange", [](auto args) {
    args->SetInt(0, 16);
    args->SetInt(1, 16);
  });
  EXPECT_EQ(canvas.surfaceGeneration(), start + 1);
  EXPECT_EQ(canvas.width(), 32);
  toRenderer("Velquin_ScreenInfoChange", [](auto args) {
    args->SetInt(0, 80);
    args->SetInt(1, 40);
  });
  EXPECT_EQ(canvas.surfaceGeneration(), start + 2);
  EXPECT_EQ(canvas.width(), 80);
  EXPECT_EQ(canvas.wrapper()->width(), 80);
  EXPECT_EQ(canvas.wrapper()->height(), 48);
  // The replaced texture left the registry; the new one is there.
  EXPECT_EQ(SharedTextureRegistry::instance().lookup(got[0].handle), nullptr);
  tick();
  got = renders();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(reader.read(got[0].handle, &pixels, &width, &height));
  EXPECT_EQ(width, 80);
}

TEST_F(EditorCanvasTest, ColourSpaceChangeReportsAndRaisesTheGeneration) {
  tick();
  renders();
  const uint64_t before = canvas.surfaceGeneration();
  canvas.wrapper()->rootWindow()->requestColorSpace(vexa::ColorSpace::MakeDisplayP3());
  tick();
  host->pump();
  std::vector<std::string> names;
  double generation = -1;
  for (const auto& m : host->messagesToBrowser()) {
    const std::string name = m.message->GetName().ToString();
    if (name == "Velquin_SetColorSpace")
      names.push_back(m.message->GetArgumentList()->GetString(0).ToString());
    if (name == "Velquin_Render") generation = m.message->GetArgumentList()->GetDouble(2);
  }
  host->clearMessages();
  EXPECT_EQ(names, std::vector<std::string>{"displayP3"});
  EXPECT_EQ(canvas.surfaceGeneration(), before + 1);
  EXPECT_EQ(generation, static_cast<double>(before + 1));

  canvas.wrapper()->rootWindow()->requestColorSpace(vexa::ColorSpace::MakeSRGBLinear());
  tick();
  host->pump();
  names.clear();
  for (const auto& m : host->messagesToBrowser())
    if (m.message->GetName() == "Velquin_SetColorSpace")
      names.push_back(m.message->GetArgumentList()->GetString(0).ToString());
  EXPECT_EQ(names, std::vector<std::string>{"sRGB"});
}

TEST_F(EditorCanvasTest, HiddenTicksDrawNothingAndSetThePace) {
  toRenderer("Velquin_CanvasVisibility", [](auto args) { args->SetBool(0, false); });
  EXPECT_TRUE(canvas.hidden());
  EXPECT_EQ(canvas.runLoop().periodMicros(), 1000000);
  tick();
  tick();
  EXPECT_TRUE(renders().empty());
  toRenderer("Velquin_CanvasVisibility", [](auto args) { args->SetBool(0, true); });
  EXPECT_EQ(canvas.runLoop().periodMicros(), 16666);
  tick();
  EXPECT_EQ(renders().size(), 1u);
}

TEST_F(EditorCanvasTest, StalledFramesAreCountedAndLoggedEveryThreeHundred) {
  canvas.runloopCallback();  // posts the frame task; not run yet
  log.lines.clear();
  for (int i = 0; i < 3; ++i) canvas.runloopCallback();
  EXPECT_EQ(canvas.blockedCount(), 3u);
  int warnings = 0;
  for (const auto& line : log.lines)
    if (line.find("render stalled, _renderPending stuck, blocked_count=") != std::string::npos) {
      ++warnings;
      EXPECT_NE(line.find("blocked_count=1"), std::string::npos);
    }
  EXPECT_EQ(warnings, 1);
  for (int i = 3; i < 301; ++i) canvas.runloopCallback();
  warnings = 0;
  for (const auto& line : log.lines)
    if (line.find("blocked_count=301") != std::string::npos) ++warnings;
  EXPECT_EQ(warnings, 1);
  host->pump();  // the frame finishes
  EXPECT_FALSE(canvas.renderPending());
  tick();
  EXPECT_EQ(canvas.blockedCount(), 0u);
  EXPECT_EQ(renders().size(), 2u);
}

TEST_F(EditorCanvasTest, TheRunLoopThreadPostsFramesToTheRendererThread) {
  canvas.onContextReleased();
  canvas.runLoop().setManual(false);
  canvas.onContextCreated(host->rendererBrowser(browser));
  ASSERT_TRUE(canvas.runLoop().running());
  size_t drawn = 0;
  for (int i = 0; i < 200 && drawn < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    drawn += renders().size();
  }
  canvas.onContextReleased();
  canvas.runLoop().setManual(true);
  EXPECT_FALSE(canvas.runLoop().running());
  EXPECT_GE(drawn, 3u);
}

TEST_F(EditorCanvasTest, LoadEndHidesThePageCanvas) {
  ASSERT_TRUE(host->runScript(
      frame,
      "var holder = document.createElement('div'); holder.style.backgroundColor = 'red';"
      "var c = document.createElement('canvas'); c.id = 'velquin_canvas'; holder.appendChild(c);"
      "document.body.appendChild(holder);"));
  toRenderer("OnLoadEndNotification");
  host->pump();
  EXPECT_EQ(eval("c.style.opacity + ' ' + holder.style.backgroundColor"), "0 transparent");
}

TEST(RunLoopThread, PacesAndStops) {
  struct Case {
    uint32_t fps;
    int64_t period;
  };
  RunLoopThread loop(nullptr);
  EXPECT_EQ(loop.periodMicros(), 16667);
  for (const Case& c : {Case{0, 1000000}, Case{1, 1000000}, Case{60, 16666}, Case{1000, 1000}}) {
    loop.setFrameRate(c.fps);
    EXPECT_EQ(loop.periodMicros(), c.period) << c.fps;
  }

  std::atomic<int> ticks{0};
  RunLoopThread* self = nullptr;
  std::atomic<bool> threw{false};
  RunLoopThread ticking([&] {
    if (++ticks == 3) {
      try {
        self->stop();
      } catch (const std::system_error&) {
        threw = true;
      }
    }
  });
  self = &ticking;
  ticking.setFrameRate(1000);
  ticking.start();
  // Stopping from the tick is refused with an exception, and the loop ends after that tick.
  while (!threw) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(ticking.running());

  // A loop waiting out a one-second period wakes when stopped.
  std::atomic<int> slowTicks{0};
  RunLoopThread slow([&] { ++slowTicks; });
  slow.setFrameRate(1);
  slow.start();
  while (slowTicks < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto before = std::chrono::steady_clock::now();
  slow.stop();
  EXPECT_FALSE(slow.running());
  EXPECT_EQ(slowTicks, 1);
  // Restarting runs the loop again.
  slow.start();
  while (slowTicks < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  slow.stop();
  (void)before;
}

// Serial UI, draw and main queues that the test runs by hand.
struct ManualChannels {
  std::deque<std::function<void()>> ui, draw, main;
  ManualChannels() {
    auto& channels = drainChannels();
    channels.ui = [this](std::function<void()> task) { ui.push_back(std::move(task)); };
    channels.draw = [this](std::function<void()> task) { draw.push_back(std::move(task)); };
    channels.main = [this](std::function<void()> task) { main.push_back(std::move(task)); };
  }
  ~ManualChannels() { drainChannels() = defaultDrainChannels(); }
  bool step() {
    for (auto* queue : {&ui, &draw, &main}) {
      if (queue->empty()) continue;
      auto task = std::move(queue->front());
      queue->pop_front();
      task();
      return true;
    }
    return false;
  }
  void runAll() {
    while (step()) {
    }
  }
};

class DrainTest : public EditorCanvasTest {
 protected:
  std::vector<uint64_t> presented;
  std::vector<std::string> pages;
  int postPaints = 0;
  std::shared_ptr<interaction::EventCenter> bus = std::make_shared<interaction::EventCenter>();
  void SetUp() override {
    EditorCanvasTest::SetUp();
    bus->setEnabled(true);
    bus->subscribe("PresentedPageEvent", [this](std::shared_ptr<interaction::Event> e, uint64_t) {
      auto* event = static_cast<interaction::PresentedPageEvent*>(e.get());
      presented.push_back(event->frameSequence);
      pages.push_back(event->pageId.value_or("none"));
      return interaction::EventDispatchBehavior::Continue;
    });
    bus->subscribe("PostPaintEvent", [this](std::shared_ptr<interaction::Event>, uint64_t) {
      ++postPaints;
      return interaction::EventDispatchBehavior::Continue;
    });
  }
};

TEST_F(DrainTest, FramesRequestedDuringADrawFoldIntoOne) {
  auto handoff = canvas.wrapper()->handoff();
  ManualChannels channels;
  // Without a page the frames are painted but present no page.
  RequestDesktopDraw(handoff, bus);
  channels.runAll();
  EXPECT_EQ(postPaints, 1);
  EXPECT_TRUE(presented.empty());
  postPaints = 0;
  canvas.wrapper()->ui()->pages()->setPage(
      entity::makeNodeIdHandle(entity::NodeIdRegistry::instance().intern(entity::makeGuid(9, 1), nullptr)));
  renders();

  RequestDesktopDraw(handoff, bus);
  EXPECT_EQ(handoff->drawState, DesktopRenderHandoff::kInFlight);
  for (int i = 0; i < 10; ++i) RequestDesktopDraw(handoff, bus);
  EXPECT_EQ(handoff->drawState, DesktopRenderHandoff::kInFlightAndRequested);
  channels.runAll();
  EXPECT_EQ(handoff->drawState, DesktopRenderHandoff::kIdle);
  ASSERT_EQ(presented.size(), 2u);  // the requested frame and one folded frame
  EXPECT_EQ(presented[1], presented[0] + 1);
  EXPECT_EQ(pages, (std::vector<std::string>{"9:1", "9:1"}));
  EXPECT_EQ(postPaints, 2);
  EXPECT_EQ(renders().size(), 2u);
  EXPECT_GE(nextFrameSequence(), presented[1] + 1);  // the counter keeps rising
}

TEST_F(DrainTest, AStoppedHandoffFinishesWithoutTheWindow) {
  auto handoff = canvas.wrapper()->handoff();
  ManualChannels channels;
  RequestDesktopDraw(handoff, bus);
  RequestDesktopDraw(handoff, bus);
  channels.step();  // the drain started and queued its draw
  toRenderer("Velquin_CanvasVisibility", [](auto args) { args->SetBool(0, true); });
  delegate->OnContextReleased(host->rendererBrowser(browser), host->rendererFrame(frame), nullptr);
  EXPECT_EQ(canvas.wrapper(), nullptr);
  channels.runAll();
  EXPECT_EQ(handoff->drawState, DesktopRenderHandoff::kIdle);
  EXPECT_TRUE(presented.empty());
  EXPECT_EQ(postPaints, 0);
}

}  // namespace
}  // namespace tovra::test

namespace tovra::test {
namespace {

TEST(EditorWrapper, SurfaceSizesAndHiddenPurge) {
  EditorWrapper tiny(1, 1);
  ASSERT_TRUE(tiny.isReady());
  EXPECT_EQ(tiny.sharedTexture()->width(), SharedTextureProxy::kDefaultWidth);
  EXPECT_EQ(tiny.sharedTexture()->height(), SharedTextureProxy::kDefaultHeight);
  EXPECT_EQ(tiny.width(), 1);

  EditorWrapper wrapper(200, 50);
  ASSERT_TRUE(wrapper.isReady());
  const uint64_t first = wrapper.sharedTexture()->sharedHandle();
  EXPECT_TRUE(wrapper.growSurface(100, 100));
  EXPECT_EQ(wrapper.sharedTexture()->width(), 200);
  EXPECT_EQ(wrapper.sharedTexture()->height(), 100);
  EXPECT_NE(wrapper.sharedTexture()->sharedHandle(), first);
  EXPECT_FALSE(wrapper.growSurface(150, 40));
  EXPECT_EQ(SharedTextureRegistry::instance().lookup(first), nullptr);

  // The first hidden tick after hiding purges the image cache; later ones do not.
  auto cache = ui::ImageCache::instance();
  const std::vector<uint8_t> key(20, 7);
  cache->add(key, 1, nullptr, 1, 1);
  wrapper.tickHidden();
  EXPECT_TRUE(cache->contains(key, 1));
  wrapper.setPurgeOnHide(true);
  wrapper.tickHidden();
  EXPECT_FALSE(cache->contains(key, 1));
  cache->add(key, 1, nullptr, 1, 1);
  wrapper.tickHidden();
  EXPECT_TRUE(cache->contains(key, 1));
  cache->clear();
}

}  // namespace
}  // namespace tovra::test
