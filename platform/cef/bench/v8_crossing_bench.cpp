// The cost of a call from page JavaScript into a native handler and back with an ArrayBuffer
// (copied in, copied out), beside the same two copies done in JavaScript alone. Both loops run
// in one measurement; "ratio" is native time over JavaScript time.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/cef/src/in_process_host.h"

namespace {

class CopyHandler : public CefV8Handler {
 public:
  bool Execute(const CefString&, CefRefPtr<CefV8Value>, const CefV8ValueList& args,
               CefRefPtr<CefV8Value>& retval, CefString&) override {
    if (args.size() != 1 || !args[0]->IsArrayBuffer()) return false;
    auto* p = static_cast<unsigned char*>(args[0]->GetArrayBufferData());
    bytes_.assign(p, p + args[0]->GetArrayBufferByteLength());
    retval = CefV8Value::CreateArrayBufferWithCopy(bytes_.data(), bytes_.size());
    return true;
  }

 private:
  std::vector<unsigned char> bytes_;
  IMPLEMENT_REFCOUNTING(CopyHandler);
};

class BenchApp : public CefApp, public CefRenderProcessHandler {
 public:
  CefRefPtr<CefRenderProcessHandler> GetRenderProcessHandler() override { return this; }
  void OnContextCreated(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                        CefRefPtr<CefV8Context> context) override {
    context->GetGlobal()->SetValue("roundTrip", CefV8Value::CreateFunction("roundTrip", new CopyHandler()));
  }

 private:
  IMPLEMENT_REFCOUNTING(BenchApp);
};

void BM_V8Crossing_ArrayBufferRoundTrip(benchmark::State& state) {
  const int64_t calls = 10000;
  const std::string size = std::to_string(state.range(0));
  CefRefPtr<BenchApp> app = new BenchApp();
  cef::InProcessHost host(app.get());
  auto frame = host.createBrowser("https://bench.test/")->GetMainFrame();
  host.runScript(frame, "globalThis.buf = new Uint8Array(" + size +
                            ").fill(7).buffer;"
                            "globalThis.native = (n) => { let s = 0; for (let i = 0; i < n; ++i) s += "
                            "roundTrip(buf).byteLength; return s; };"
                            "globalThis.plain = (n) => { let s = 0; for (let i = 0; i < n; ++i) s += "
                            "buf.slice(0).slice(0).byteLength; return s; };");
  const std::string n = std::to_string(calls);
  double nativeNs = 0, jsNs = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    host.runScript(frame, "native(" + n + ")");
    auto t1 = std::chrono::steady_clock::now();
    host.runScript(frame, "plain(" + n + ")");
    auto t2 = std::chrono::steady_clock::now();
    nativeNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    jsNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double total = static_cast<double>(calls * static_cast<int64_t>(state.iterations()));
  state.counters["native_ns_per_call"] = nativeNs / total;
  state.counters["js_ns_per_call"] = jsNs / total;
  state.counters["ratio"] = jsNs > 0 ? nativeNs / jsNs : 0;
}
BENCHMARK(BM_V8Crossing_ArrayBufferRoundTrip)->Arg(64)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
