#pragma once

// Timing helpers of the benchmarks that run ours beside a floor in one run.
#include <benchmark/benchmark.h>

#include <chrono>

namespace dataproc::bench {

template <class Fn>
double millis(Fn&& fn) {
  auto start = std::chrono::steady_clock::now();
  fn();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The best time of each side and their ratio as counters.
inline void report(benchmark::State& state, double bestOurs, double bestPeer) {
  state.counters["ours_ms"] = bestOurs;
  state.counters["peer_ms"] = bestPeer;
  state.counters["ratio"] = bestOurs / bestPeer;
}

}  // namespace dataproc::bench
