// Navigation-policy decisions per second beside Node's WHATWG URL parsing of the same URLs, in
// one run; the ratio is printed as a counter.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "frontend/desktop/src/app/native_access_policy.h"

namespace {

const std::vector<std::string>& urls() {
  static const std::vector<std::string> list = {
      "https://corvane.localhost/file/42",        "https://corvane.localhost/file/43?x=1#y",
      "https://corvane.localhost/drive/login",    "velquin://localhost/titlebar.html",
      "https://other.example.localhost/a/b/../c", "http://127.0.0.1:3000/file/file-tickets/55/7",
  };
  return list;
}

// Node's URL constructions per second over the same list (one process, timed inside Node).
double nodeUrlsPerSecond() {
  static double rate = [] {
    std::string script = "const u=" + std::string("[");
    for (const auto& url : urls()) script += "'" + url + "',";
    script +=
        "];let n=0;const t=process.hrtime.bigint();while(process.hrtime.bigint()-t<1000000000n)"
        "{for(const x of u){new URL(x);n++;}}console.log(n/((Number(process.hrtime.bigint()-t))/1e9));";
    std::string command = "node -e \"" + script + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    double value = 0;
    if (pipe) {
      if (std::fscanf(pipe, "%lf", &value) != 1) value = 0;
      pclose(pipe);
    }
    return value;
  }();
  return rate;
}

// Our operations per second (wall time of the loop), Node's URL parses per second, and their ratio.
void report(benchmark::State& state, std::chrono::steady_clock::time_point start) {
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double ours = seconds > 0 ? static_cast<double>(state.iterations()) / seconds : 0;
  double node = nodeUrlsPerSecond();
  state.counters["ours_per_s"] = ours;
  state.counters["node_url_per_s"] = node;
  state.counters["ratio_vs_node"] = node > 0 ? ours / node : 0;
}

void BM_Policy_NativeCallDecision(benchmark::State& state) {
  auto policy =
      tovra::NativeAccessPolicy::create("https://corvane.localhost/file/42", "https://corvane.localhost");
  size_t i = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const auto& url = urls()[i++ % urls().size()];
    benchmark::DoNotOptimize(policy.isNativeCallAllowed(url, true, "renameTab", "42"));
  }
  report(state, start);
}

void BM_Policy_ParseAppUrl(benchmark::State& state) {
  size_t i = 0;
  auto start = std::chrono::steady_clock::now();
  for (auto _ : state) benchmark::DoNotOptimize(tovra::parseAppUrl(urls()[i++ % urls().size()]));
  report(state, start);
}

BENCHMARK(BM_Policy_NativeCallDecision);
BENCHMARK(BM_Policy_ParseAppUrl);

}  // namespace
