// Runs the editor page headless: a browser with the renderer delegate of the desktop program,
// the kiwi-schema bundle, the bridge schema and page scripts, pumped until the page is done.
//
//   tovra_page_host --url URL --origin ORIGIN --kiwi kiwi.js --schema a.kiwi,b.kiwi
//                   [--limit-ms N] SCRIPT...
//
// Prints what the page logged and the messages sent to the browser; exits 0 when the page
// finished without recorded failures.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/desktop/src/render_process/renderer_app_delegate.h"
#include "platform/cef/host/page_host.h"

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
               "[--limit-ms N] SCRIPT...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string url, origin, kiwiPath, schemaPaths;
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
    else
      scripts.push_back(arg);
  }
  if (url.empty() || origin.empty() || kiwiPath.empty() || schemaPaths.empty() || scripts.empty())
    return usage();

  CefRefPtr<tovra::RendererAppDelegate> delegate = new tovra::RendererAppDelegate();
  int status = 0;
  {
    cef::PageHost pageHost(new HostApp(delegate));
    auto extra = CefDictionaryValue::Create();
    extra->SetString("NativePageUrl", url);
    extra->SetString("NativeRemoteOrigin", origin);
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
