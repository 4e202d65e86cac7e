// Loading the program's own files and remote images, each beside a peer in the same run:
// a 2 MB script through the velquin scheme (handler factory, open, headers, reads) against a
// plain read of the file; the image proxy's warm cache hit and its cold fetch from a loopback
// HTTPS server against the curl program fetching the same file. Ratios are printed as counters.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/desktop/src/app/image_proxy_service.h"
#include "platform/cef/src/cef_task.h"
#include "platform/cef/src/page_loader.h"
#include "platform/cef/tests/loopback_tls_server.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kScriptBytes = 2 << 20;
constexpr size_t kImageBytes = 64 << 10;
const std::string kImageHost = TOVRA_IMAGE_HOST;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A web root with one 2 MB script, registered as the velquin scheme's root.
const fs::path& webRoot() {
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("tovra-bench-root-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::string script;
    while (script.size() < kScriptBytes) script += "window.v = (window.v || 0) + 1; // padding padding\n";
    script.resize(kScriptBytes);
    std::ofstream(dir / "app.js", std::ios::binary) << script;
    CefSchemeRegistrar registrar;
    tovra::registerCustomScheme(registrar);
    tovra::registerSchemeHandlerFactory(dir.string());
    std::atexit(
        [] { fs::remove_all(fs::temp_directory_path() / ("tovra-bench-root-" + std::to_string(getpid()))); });
    return dir;
  }();
  return root;
}

size_t plainRead(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string data(fs::file_size(path), '\0');
  in.read(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<size_t>(in.gcount());
}

void BM_Script2MB_SchemeVsPlainRead(benchmark::State& state) {
  const fs::path& root = webRoot();
  double ours = 0, plain = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    size_t got = 0;
    cef::loadResource("velquin://localhost/app.js", "GET", cef::LoadPurpose::kSubresource,
                      [&](const cef::LoadedResource& r) { got = r.body.size(); });
    ours += secondsSince(start);
    if (got != kScriptBytes) state.SkipWithError("the scheme did not answer the script");
    start = Clock::now();
    benchmark::DoNotOptimize(plainRead(root / "app.js"));
    plain += secondsSince(start);
  }
  state.counters["scheme_ms"] = 1e3 * ours / static_cast<double>(state.iterations());
  state.counters["plain_read_ms"] = 1e3 * plain / static_cast<double>(state.iterations());
  state.counters["ratio_scheme_vs_plain"] = plain > 0 ? ours / plain : 0;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kScriptBytes));
}

// The loopback HTTPS server with one image, for the whole run (stopped at exit).
cef::test::LoopbackTlsServer& imageServer() {
  static cef::test::LoopbackTlsServer server;
  static bool started = [] {
    if (!server.start({kImageHost})) return false;
    server.put("a.png", 200, "image/png", std::string(kImageBytes, 'p'));
    cef::setNetworkSettings({server.caFile(), {{kImageHost + ":443", server.port()}}});
    return true;
  }();
  (void)started;
  return server;
}

// One fetch through the service, pumping the UI runner until it answered.
int proxyFetch(tovra::ImageProxyService& service, const std::string& url) {
  int status = -1;
  service.fetch(url, [&](const tovra::ImageData& d) { status = d.status; });
  while (status == -1)
    if (cef::taskRunner(TID_UI).runUntilIdle() == 0)
      std::this_thread::sleep_for(std::chrono::microseconds(50));
  return status;
}

// The curl program fetching the same file (process start included).
double curlSeconds() {
  auto& server = imageServer();
  std::vector<std::string> args = {"curl",
                                   "-s",
                                   "-o",
                                   "/dev/null",
                                   "--cacert",
                                   server.caFile(),
                                   "--connect-to",
                                   kImageHost + ":443:127.0.0.1:" + std::to_string(server.port()),
                                   "https://" + kImageHost + "/a.png"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return 0;
  int status = 0;
  waitpid(pid, &status, 0);
  return secondsSince(start);
}

void BM_ImageProxy_ColdLoopbackVsCurl(benchmark::State& state) {
  cef::taskRunner(TID_UI).bindToCurrentThread();
  imageServer();
  const std::string url = "https://" + kImageHost + "/a.png";
  double ours = 0, curl = 0;
  for (auto _ : state) {
    tovra::ImageProxyService service;  // empty cache: every fetch goes to the server
    auto start = Clock::now();
    if (proxyFetch(service, url) != 200) state.SkipWithError("the loopback fetch failed");
    ours += secondsSince(start);
    curl += curlSeconds();
  }
  state.counters["proxy_ms"] = 1e3 * ours / static_cast<double>(state.iterations());
  state.counters["curl_ms"] = 1e3 * curl / static_cast<double>(state.iterations());
  state.counters["ratio_proxy_vs_curl"] = curl > 0 ? ours / curl : 0;
}

void BM_ImageProxy_WarmHitVsColdFetch(benchmark::State& state) {
  cef::taskRunner(TID_UI).bindToCurrentThread();
  imageServer();
  const std::string url = "https://" + kImageHost + "/a.png";
  tovra::ImageProxyService service;
  auto start = Clock::now();
  if (proxyFetch(service, url) != 200) state.SkipWithError("the loopback fetch failed");
  double cold = secondsSince(start);
  size_t bytes = 0;
  start = Clock::now();
  for (auto _ : state) service.fetch(url, [&](const tovra::ImageData& d) { bytes += d.body.size(); });
  double warm = secondsSince(start) / static_cast<double>(state.iterations());
  if (bytes != state.iterations() * kImageBytes) state.SkipWithError("a warm fetch missed the cache");
  state.counters["warm_us"] = 1e6 * warm;
  state.counters["cold_ms"] = 1e3 * cold;
  state.counters["ratio_cold_vs_warm"] = warm > 0 ? cold / warm : 0;
}

BENCHMARK(BM_Script2MB_SchemeVsPlainRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageProxy_ColdLoopbackVsCurl)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ImageProxy_WarmHitVsColdFetch);

}  // namespace
