// SHA-256 of 256 MiB beside coreutils sha256sum over the same bytes (a file in the page cache),
// in one run. Each iteration times both once; the counters hold the best of each and the ratio
// ours / sha256sum (below 1: we are faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

#include "dataproc/src/utils/sha256.h"

namespace {

constexpr size_t kBytes = size_t(256) << 20;

const std::string& input() {
  static const std::string bytes = [] {
    std::string s(kBytes, '\0');
    std::mt19937_64 rng(13225);
    for (size_t i = 0; i + 8 <= s.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(&s[i], &v, 8);
    }
    return s;
  }();
  return bytes;
}

const std::string& inputFile() {
  static const std::string path = [] {
    const std::string p = std::string(TOVRA_BINARY_DIR) + "/sha256_bench_input.bin";
    std::ofstream(p, std::ios::binary) << input();
    return p;
  }();
  return path;
}

std::string coreutilsDigest(const std::string& path) {
  FILE* p = popen(("sha256sum " + path).c_str(), "r");
  if (!p) return {};
  char line[128] = {};
  if (!fgets(line, sizeof line, p)) line[0] = 0;
  pclose(p);
  return std::string(line, std::min<size_t>(64, std::strlen(line)));
}

template <typename F>
double millisecondsOf(const F& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_Sha256Hex_VsSha256sum(benchmark::State& state) {
  const std::string& bytes = input();
  const std::string& path = inputFile();
  coreutilsDigest(path);  // warm the page cache
  double bestOurs = INFINITY, bestPeer = INFINITY;
  std::string ours, peer;
  for (auto _ : state) {
    const double o = millisecondsOf([&] { ours = dataproc::sha256_hex(bytes); });
    const double p = millisecondsOf([&] { peer = coreutilsDigest(path); });
    bestOurs = std::min(bestOurs, o);
    bestPeer = std::min(bestPeer, p);
    state.SetIterationTime(o / 1000);
  }
  if (ours != peer) state.SkipWithError("digests differ from sha256sum");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
  state.counters["ours_ms"] = bestOurs;
  state.counters["sha256sum_ms"] = bestPeer;
  state.counters["ratio"] = bestOurs / bestPeer;
}
BENCHMARK(BM_Sha256Hex_VsSha256sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
