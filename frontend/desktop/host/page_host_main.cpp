// Runs the editor page headless: a browser with the renderer delegate of the desktop program,
// the kiwi-schema bundle, the bridge schema and page scripts, pumped until the page is done.
//
//   tovra_page_host --url URL --origin ORIGIN --kiwi kiwi.js --schema a.kiwi,b.kiwi
//                   [--limit-ms N] [--size WxH] [--png-dir DIR] SCRIPT...
//
// The canvas's frames tick on the virtual clock at the canvas's own pace; with --png-dir every
// Velquin_Render's shared texture is read back and written there as frame-NNNN.png. Prints what
// the page logged and the messages sent to the browser; exits 0 when the page finished without
// recorded failures.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/desktop/src/editor_wrapper/shared_texture_reader.h"
#include "frontend/desktop/src/render_process/canvas/editor_canvas.h"
#include "frontend/desktop/src/render_process/renderer_app_delegate.h"
#include "platform/cef/host/page_host.h"
#include "vexa/src/codec/png_codec.h"
#include "vexa/src/core/data.h"
#include "vexa/src/core/pixmap.h"

namespace {

class HostApp : public CefApp {
 public:
  explicit HostApp(CefRefPtr<tovra::RendererAppDelegate> delegate) : delegate_(std::move(delegate)) {}
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return delegate_; }

 private:
  CefRefPtr<tovra::RendererAppDelegate> delegate_;
  IMPLEMENT_REFCOUNTING(HostApp);
};

int usage() {
  std::fprintf(stderr,
               "usage: tovra_page_host --url URL --origin ORIGIN --kiwi FILE --schema FILE[,FILE] "
               "[--limit-ms N] [--size WxH] [--png-dir DIR] SCRIPT...\n");
  return 2;
}

// Reads the shared texture of every Velquin_Render sent since the last call and writes it as a PNG.
class FrameWriter {
 public:
  FrameWriter(cef::InProcessHost& host, std::string dir) : host_(host), dir_(std::move(dir)) {}

  void collect() {
    const auto& messages = host_.messagesToBrowser();
    for (; seen_ < messages.size(); ++seen_) {
      const auto& message = messages[seen_].message;
      if (message->GetName() != "Velquin_Render") continue;
      auto args = message->GetArgumentList();
      const uint64_t handle = static_cast<uint64_t>(args->GetDouble(0));
      ++frames_;
      std::printf("render %d: handle=%llu pid=%d generation=%.0f args=%zu\n", frames_,
                  static_cast<unsigned long long>(handle), args->GetInt(1), args->GetDouble(2),
                  args->GetSize());
      if (dir_.empty()) continue;
      std::vector<uint8_t> pixels;
      int width = 0, height = 0;
      if (!reader_.read(handle, &pixels, &width, &height)) {
        std::fprintf(stderr, "page host: texture %llu cannot be read\n",
                     static_cast<unsigned long long>(handle));
        failed_ = true;
        continue;
      }
      const auto info =
          vexa::ImageInfo::Make(width, height, vexa::ColorType::RGBA8888, vexa::AlphaType::Premultiplied);
      auto png = vexa::PngCodec::Encode(vexa::Pixmap(info, pixels.data()));
      char name[32];
      std::snprintf(name, sizeof name, "/frame-%04d.png", frames_);
      FILE* file = png ? std::fopen((dir_ + name).c_str(), "wb") : nullptr;
      if (!file || std::fwrite(png->data(), 1, png->size(), file) != png->size()) failed_ = true;
      if (file) std::fclose(file);
    }
  }
  bool failed() const { return failed_; }

 private:
  cef::InProcessHost& host_;
  std::string dir_;
  tovra::SharedTextureReader reader_;
  size_t seen_ = 0;
  int frames_ = 0;
  bool failed_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  std::string url, origin, kiwiPath, schemaPaths, pngDir;
  int width = 320, height = 200;
  int64_t limitMs = 10000;
  std::vector<std::string> scripts;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : std::string(); };
    if (arg == "--url")
      url = next();
    else if (arg == "--origin")
      origin = next();
    else if (arg == "--kiwi")
      kiwiPath = next();
    else if (arg == "--schema")
      schemaPaths = next();
    else if (arg == "--limit-ms")
      limitMs = std::atoll(next().c_str());
    else if (arg == "--png-dir")
      pngDir = next();
    else if (arg == "--size") {
      if (std::sscanf(next().c_str(), "%dx%d", &width, &height) != 2) return usage();
    } else
      scripts.push_back(arg);
  }
  if (url.empty() || origin.empty() || kiwiPath.empty() || schemaPaths.empty() || scripts.empty())
    return usage();

  CefRefPtr<tovra::RendererAppDelegate> delegate = new tovra::RendererAppDelegate();
  int status = 0;
  {
    // Frames tick on the virtual clock, at the canvas's pace.
    tovra::EditorCanvas& canvas = tovra::EditorCanvas::instance();
    canvas.runLoop().setManual(true);
    cef::PageHost pageHost(new HostApp(delegate));
    FrameWriter writer(pageHost.host(), pngDir);
    int64_t sinceTickUs = 0;
    pageHost.setStepHook([&](int64_t elapsedMs) {
      writer.collect();
      sinceTickUs += elapsedMs * 1000;
      if (!canvas.runLoop().running() || sinceTickUs < canvas.runLoop().periodMicros()) return;
      sinceTickUs = 0;
      canvas.runloopCallback();
    });
    auto extra = CefDictionaryValue::Create();
    extra->SetString("NativePageUrl", url);
    extra->SetString("NativeRemoteOrigin", origin);
    auto screen = CefListValue::Create();
    screen->SetInt(0, width);
    screen->SetInt(1, height);
    extra->SetList("ScreenInfo", screen);
    pageHost.open(url, extra);
    if (!pageHost.loadCommonJsFile(kiwiPath, "kiwi") ||
        !pageHost.defineText("bridgeSchemaText", schemaPaths)) {
      std::fprintf(stderr, "page host: cannot load %s or %s\n", kiwiPath.c_str(), schemaPaths.c_str());
      return 1;
    }
    pageHost.notifyLoadEnd();
    for (const std::string& script : scripts) {
      if (!pageHost.runFile(script)) {
        std::fprintf(stderr, "page host: %s failed\n", script.c_str());
        status = 1;
      }
    }
    const bool done = status == 0 && pageHost.runUntilDone(limitMs);
    writer.collect();
    if (writer.failed()) status = 1;
    for (const auto& line : pageHost.host().consoleMessages())
      std::printf("console.%s %s\n", line.level.ToString().c_str(), line.text.ToString().c_str());
    for (const auto& message : pageHost.host().messagesToBrowser())
      std::printf("to browser: %s\n", message.message->GetName().ToString().c_str());
    const std::string failures = pageHost.failures();
    if (!failures.empty()) std::printf("failures:\n%s\n", failures.c_str());
    if (!done) std::printf("the page did not finish\n");
    if (!done || !failures.empty()) status = 1;
  }
  std::printf("%s\n", status == 0 ? "page done" : "page failed");
  return status;
}
