// Diagnostics of the hosted pages and of the canvas content, and the file-manager reveal.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/app_config.h"
#include "app/log_pack/page_diagnostics.h"
#include "canvas_signature_log.h"
#include "cef_fakes.h"
#include "perf/perf_trace.h"
#include "platform/win/src/shell_open.h"
#include "reveal_in_file_manager.h"
#include "windows_test_support.h"

namespace tovra {
namespace {

using testing::FakeBrowser;
using testing::FakeFrame;

CefRefPtr<CefProcessMessage> rendererFrame(std::function<void(CefRefPtr<CefListValue>)> fill,
                                           const std::string& name = kRendererFrameMessage) {
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
  fill(message->GetArgumentList());
  return message;
}

CefRefPtr<CefProcessMessage> pidMessage(int pid) {
  return rendererFrame([pid](CefRefPtr<CefListValue> args) { args->SetInt(0, pid); });
}

class DiagnosticsTest : public testing::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    PageDiagnostics::instance().clear();
  }
  void TearDown() override {
    PageDiagnostics::instance().clear();
    WindowsTest::TearDown();
  }
};

TEST_F(DiagnosticsTest, PageTextIsOneShortLine) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a\tb\nc", "a b c"},
      {"x\xE2\x80\xAEy\xE2\x81\xA6z\xE2\x80\x8E", "xyz"},
      {"c1\xC2\x85!", "c1 !"},
      {"tail\xC2", "tail\xC2"},
      {std::string(150, 'a'), std::string(120, 'a') + "..."},
      {std::string(120, 'b'), std::string(120, 'b')},
      {std::string(118, 'c') + "\xE4\xB8\xAD",
       std::string(118, 'c') + "..."},  // bytes 119-121 are one character
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizePageText(c.in), c.out);
}

TEST_F(DiagnosticsTest, RegistryRecordsFramesAndTitles) {
  PageDiagnostics& registry = PageDiagnostics::instance();
  CefRefPtr<CefBrowser> editor = new FakeBrowser(1);
  CefRefPtr<CefBrowser> titlebar = new FakeBrowser(2);
  const std::string web = AppConfig::webBaseUrl();
  CefRefPtr<FakeFrame> main = new FakeFrame(editor, "10", web + "/file/42", true);
  CefRefPtr<FakeFrame> sub = new FakeFrame(editor, "11", "https://Host.example:8443/a/b?q=1#f", false);
  CefRefPtr<FakeFrame> blank = new FakeFrame(titlebar, "20", "about:blank", true);
  CefRefPtr<FakeFrame> bad = new FakeFrame(titlebar, "21", "http://[::1", false);

  // Only the exact name is taken; bad arguments are consumed without effect.
  EXPECT_FALSE(registry.onProcessMessage(
      main, rendererFrame([](auto a) { a->SetInt(0, 5); }, "Velquin_RendererFrameX")));
  EXPECT_FALSE(registry.onProcessMessage(
      main, rendererFrame([](auto a) { a->SetInt(0, 5); }, "velquin_RendererFrame")));
  EXPECT_TRUE(registry.onProcessMessage(main, pidMessage(0)));
  EXPECT_TRUE(registry.onProcessMessage(main, pidMessage(-3)));
  EXPECT_TRUE(registry.onProcessMessage(main, rendererFrame([](auto a) { a->SetString(0, "5"); })));
  EXPECT_TRUE(registry.onProcessMessage(main, rendererFrame([](auto) {})));
  EXPECT_TRUE(registry.onProcessMessage(nullptr, pidMessage(5)));
  EXPECT_TRUE(registry.snapshot().empty());

  EXPECT_TRUE(registry.onProcessMessage(main, pidMessage(5)));
  EXPECT_TRUE(registry.onProcessMessage(main, pidMessage(7)));  // replaces
  EXPECT_TRUE(registry.onProcessMessage(sub, pidMessage(7)));
  EXPECT_TRUE(registry.onProcessMessage(blank, pidMessage(9)));
  EXPECT_TRUE(registry.onProcessMessage(bad, pidMessage(9)));
  registry.onTitleChange(1, "Design - Tovra");
  registry.onTitleChange(2, " - Tovra");

  auto pages = registry.snapshot();
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_EQ(pages[0].frameId, "10");
  EXPECT_EQ(pages[0].rendererPid, 7);
  EXPECT_EQ(pages[0].page, "file 42");
  EXPECT_EQ(pages[0].title, "Design");
  EXPECT_EQ(pages[1].page, "host.example/a/b");
  EXPECT_EQ(pages[1].title, "");  // subframes carry no title
  EXPECT_EQ(pages[2].page, "about:");
  EXPECT_EQ(pages[2].title, " - Tovra");
  EXPECT_EQ(pages[3].page, "(unparsed url)");

  // Invalid frames drop out of snapshots; destroyed frames and closed browsers are forgotten.
  blank->valid = false;
  EXPECT_EQ(registry.snapshot().size(), 3u);
  registry.onFrameDestroyed(sub);
  EXPECT_EQ(registry.snapshot().size(), 2u);
  registry.onBrowserClosed(1);
  pages = registry.snapshot();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].frameId, "21");
  registry.clear();
  EXPECT_TRUE(registry.snapshot().empty());
  EXPECT_TRUE(registry.onProcessMessage(main, pidMessage(3)));
  EXPECT_EQ(registry.snapshot().size(), 1u);
}

std::vector<uint8_t> bgra(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  std::vector<uint8_t> pixels;
  for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {b, g, r, 255});
  return pixels;
}

TEST_F(DiagnosticsTest, GreyImageAndSignature) {
  // (b + 2g + r) / 4, averaged per cell.
  std::vector<uint8_t> pixels = {10, 20, 30, 255, 250, 250, 250, 0, 0, 0, 0, 0, 4, 4, 4, 9};
  GreyImage one = makeGreyImage(pixels.data(), 8, 0, 0, 2, 2, 1, 1);
  EXPECT_EQ(one.width, 2);
  EXPECT_EQ(one.cells, (std::vector<uint8_t>{20, 250, 0, 4}));
  GreyImage cells = makeGreyImage(pixels.data(), 8, 0, 0, 2, 2, 2, 1);
  EXPECT_EQ(cells.cells, (std::vector<uint8_t>{(20 + 250 + 0 + 4) / 4}));
  EXPECT_TRUE(makeGreyImage(pixels.data(), 8, 0, 0, 0, 2, 1, 1).cells.empty());
  EXPECT_TRUE(makeGreyImage(nullptr, 8, 0, 0, 2, 2, 1, 1).cells.empty());

  std::string dir = scratch("trace");
  PerfTrace::instance().start(dir, "browser");
  ASSERT_TRUE(PerfTrace::instance().isRecording());
  CanvasSignatureLog log;
  auto grid = [](int w, int h, uint8_t v) { return GreyImage{w, h, std::vector<uint8_t>(size_t(w) * h, v)}; };
  std::string black = log.record(1000, 42, grid(256, 144, 0));
  EXPECT_EQ(black, "{\"seq\":1,\"rpid\":42,\"w\":256,\"h\":144,\"diff_prev\":1.000000,\"thumb\":\"" +
                       std::string(854, 'A') + "==\"}");
  EXPECT_NE(log.record(2000, 42, grid(256, 144, 2)).find("\"diff_prev\":0.000000"), std::string::npos);
  EXPECT_NE(log.record(3000, 42, grid(256, 144, 5)).find("\"diff_prev\":1.000000"), std::string::npos);
  EXPECT_NE(log.record(4000, 42, grid(128, 144, 5)).find("\"diff_prev\":1.000000"), std::string::npos);
  GreyImage partly = grid(128, 144, 5);
  std::fill(partly.cells.begin(), partly.cells.begin() + 576, 9);  // 576 of 18432 cells
  EXPECT_NE(log.record(5000, 42, partly).find("\"diff_prev\":0.031250"), std::string::npos);
  EXPECT_EQ(log.sequence(), 5u);
  PerfTrace::instance().close();
  std::ifstream in(PerfTrace::instance().filePath());
  std::string line;
  int events = 0;
  while (std::getline(in, line))
    if (line.find("\"name\":\"canvas_sig\"") != std::string::npos) {
      if (++events == 1) EXPECT_NE(line.find("\"ts_us\":1000,"), std::string::npos) << line;
    }
  EXPECT_EQ(events, 5);

  // Thumbnail sampling: a 1 x 1 grid fills it; a 256 x 144 grid averages 8-column blocks.
  auto single = CanvasSignatureLog::thumbnail(grid(1, 1, 77));
  EXPECT_TRUE(std::all_of(single.begin(), single.end(), [](uint8_t v) { return v == 77; }));
  GreyImage ramp{256, 144, {}};
  for (int y = 0; y < 144; ++y)
    for (int x = 0; x < 256; ++x) ramp.cells.push_back(static_cast<uint8_t>(x < 8 && y < 7 ? 70 : 0));
  auto thumb = CanvasSignatureLog::thumbnail(ramp);
  EXPECT_EQ(thumb[0], 70);
  EXPECT_EQ(thumb[1], 0);
  EXPECT_EQ(thumb[32], 0);
  EXPECT_EQ(base64Encode(reinterpret_cast<const uint8_t*>("foob"), 4), "Zm9vYg==");
}

TEST_F(DiagnosticsTest, RevealSelectsTheItemOrOpensIt) {
  EXPECT_FALSE(RevealInFileManager(""));
  EXPECT_TRUE(platform::recordedShellReveals().empty());
  std::string file = scratch("docs/plan one.fig");
  writeFile(file, "x");
  EXPECT_TRUE(RevealInFileManager(file));
  EXPECT_EQ(platform::recordedShellReveals(), (std::vector<std::string>{file}));
  // A path the shell cannot resolve is handed to "open" instead.
  EXPECT_TRUE(RevealInFileManager(scratch("gone/x y.fig")));
  EXPECT_EQ(platform::recordedShellOpens(),
            (std::vector<std::string>{"file://" + scratch("gone/x%20y.fig")}));
}

}  // namespace
}  // namespace tovra
