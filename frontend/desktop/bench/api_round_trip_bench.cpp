// API round trips from page script through the native crossing (bufferToHandle, callApi,
// handleToBuffer) against the same kiwi-schema encode and decode without it. The ratio line says
// what the crossing and the dispatcher cost on top of the page's own codec work.

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "cef_view/global/cef_view_app.h"
#include "frontend/desktop/bench/bench_editor_page.h"
#include "frontend/desktop/src/render_process/renderer_app_delegate.h"
#include "platform/cef/host/page_host.h"

namespace {

constexpr int kCallsPerRun = 500;

// Each iteration runs both loops in one fresh editor page: the round trip through the native
// crossing and the page's codec work alone. Counters: both rates and "ratio", crossing time over
// codec time.
void BM_ApiRoundTrip_ThroughNativeVsCodecOnly(benchmark::State& state) {
  bridge::BridgeAdapter::instance()->setTreeReady(true);
  auto delegate = std::make_shared<tovra::RendererAppDelegate>();
  cef::PageHost pageHost(new cefview::CefViewApp(delegate));
  if (!tovra::bench::openEditorPage(pageHost, "https://app.test/file/1", "https://app.test")) {
    state.SkipWithError("page set-up failed");
    return;
  }
  auto frame = pageHost.browser()->GetMainFrame();
  const std::string loop = "for (let i = 0; i < " + std::to_string(kCallsPerRun) + "; ++i) ";
  const std::string native = loop + "page.call('viewportService', {viewportService: {}});";
  const std::string codec =
      loop +
      "page.schema.decodeBridgeResponse(page.schema.encodeBridgeResponse({result: {code: 0},"
      " viewportService: page.schema.decodeBridgeRequest(page.schema.encodeBridgeRequest("
      "{viewportService: {}})).viewportService}));";
  double nativeNs = 0, codecNs = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    pageHost.host().runScript(frame, native);
    const auto t1 = std::chrono::steady_clock::now();
    pageHost.host().runScript(frame, codec);
    const auto t2 = std::chrono::steady_clock::now();
    nativeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    codecNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double calls = static_cast<double>(state.iterations()) * kCallsPerRun;
  state.counters["native_calls_per_s"] = nativeNs > 0 ? calls / (nativeNs * 1e-9) : 0;
  state.counters["codec_only_per_s"] = codecNs > 0 ? calls / (codecNs * 1e-9) : 0;
  state.counters["ratio"] = codecNs > 0 ? nativeNs / codecNs : 0;
  bridge::BridgeAdapter::instance()->setTreeReady(false);
}
BENCHMARK(BM_ApiRoundTrip_ThroughNativeVsCodecOnly)->Unit(benchmark::kMillisecond);

}  // namespace
