// "fileStorage" round trips from page script through the JavaScript bridge (velquinApp.fileStorage,
// the process message to the browser, the storage request, the answer back to the page's callback)
// against the engine's callApi crossing in the same page, which stays in the renderer. The ratio
// line says what a browser round trip costs over a renderer-only call.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "cef_view/client/cef_js_bridge_browser.h"
#include "cef_view/global/cef_view_app.h"
#include "frontend/desktop/bench/bench_editor_page.h"
#include "frontend/desktop/src/app/file_storage_handler.h"
#include "frontend/desktop/src/render_process/renderer_app_delegate.h"
#include "platform/cef/host/page_host.h"

namespace {

// The browser side: the bridge messages go to the bridge, as the client delegate routes them.
class BridgeClient : public CefClient {
 public:
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, CefProcessId,
                                CefRefPtr<CefProcessMessage> message) override {
    CefRefPtr<CefListValue> args = message->GetArgumentList();
    if (message->GetName() != cefview::kCallCppFunctionMessage) return false;
    bridge.executeNativeFunction(args->GetString(0), args->GetString(1), args->GetInt(2), browser, frame,
                                 args->GetString(3));
    return true;
  }
  cefview::CefJsBridgeBrowser bridge;

 private:
  IMPLEMENT_REFCOUNTING(BridgeClient);
};

constexpr int kCallsPerRun = 500;

void BM_FileStorageRoundTrip_BridgeVsCallApi(benchmark::State& state) {
  namespace fs = std::filesystem;
  // Removes the store's folder when the benchmark leaves, after the store has gone.
  struct ScratchFolder {
    fs::path path = fs::temp_directory_path() / ("filestorage-bench-" + std::to_string(getpid()));
    ScratchFolder() { fs::create_directories(path); }
    ~ScratchFolder() { fs::remove_all(path); }
  } scratch;
  const fs::path& dir = scratch.path;
  {
    tovra::KeyValueFileStore store(dir.string(), 60000);
    tovra::FileStorageHandler storage(&store);
    bridge::BridgeAdapter::instance()->setTreeReady(true);
    CefRefPtr<BridgeClient> client = new BridgeClient();
    // An editor page (https, /file/) has its fileStorage calls served as "sessionStorage".
    for (const char* name : {"fileStorage", "sessionStorage"}) {
      client->bridge.registerNativeFunction(
          name,
          [&](const std::string& request) {
            return storage.handleRequest(request, tovra::StorageAccess::kStandard);
          },
          nullptr, true);
    }
    // The renderer side as in the program: the application object and the engine host's delegate.
    auto delegate = std::make_shared<tovra::RendererAppDelegate>();
    cef::PageHost pageHost(new cefview::CefViewApp(delegate), client);
    if (!tovra::bench::openEditorPage(pageHost, "https://app.test/file/1", "https://app.test")) {
      state.SkipWithError("page set-up failed");
      return;
    }
    auto frame = pageHost.browser()->GetMainFrame();
    const std::string loop = "for (let i = 0; i < " + std::to_string(kCallsPerRun) + "; ++i) ";
    // The page hands the request over as its JSON text.
    pageHost.host().runScript(
        frame,
        "globalThis.answered = 0; globalThis.storageRequest = JSON.stringify({function: "
        "'saveFile', fileName: 'web_local_storage.json', content: {themeMode: 'dark'}});");
    const std::string bridged =
        loop + "velquinApp.fileStorage(storageRequest, (r) => { if (r === 'success') ++answered; });";
    const std::string callApi = loop + "page.call('viewportService', {viewportService: {}});";
    double bridgeNs = 0, callApiNs = 0;
    for (auto _ : state) {
      const auto t0 = std::chrono::steady_clock::now();
      pageHost.host().runScript(frame, bridged);
      pageHost.host().pump();
      const auto t1 = std::chrono::steady_clock::now();
      pageHost.host().runScript(frame, callApi);
      const auto t2 = std::chrono::steady_clock::now();
      bridgeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
      callApiNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    CefRefPtr<CefV8Value> answered;
    pageHost.host().runScript(frame, "answered", "", 1, &answered);
    const double calls = static_cast<double>(state.iterations()) * kCallsPerRun;
    if (!answered || answered->GetDoubleValue() != calls)
      state.SkipWithError("not every round trip was answered");
    state.counters["bridge_round_trips_per_s"] = bridgeNs > 0 ? calls / (bridgeNs * 1e-9) : 0;
    state.counters["callApi_per_s"] = callApiNs > 0 ? calls / (callApiNs * 1e-9) : 0;
    state.counters["ratio"] = callApiNs > 0 ? bridgeNs / callApiNs : 0;
    bridge::BridgeAdapter::instance()->setTreeReady(false);
  }
}
BENCHMARK(BM_FileStorageRoundTrip_BridgeVsCallApi)->Unit(benchmark::kMillisecond);

}  // namespace
