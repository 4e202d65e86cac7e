#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace vexa {

// Seconds since start on the steady clock.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one frame of ours and one of the peer's per iteration, in turns so both see the same
// machine load; the iteration time (manual) is ours. Reports product_ms, <peer>_ms and
// ratio_to_<peer> (our time over the peer's).
template <typename Ours, typename Peer>
void TimeBesidePeer(benchmark::State& state, Ours&& ours, Peer&& peer,
                    const std::string& peerName = "cairo") {
  double product = 0;
  double other = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    ours();
    const double elapsed = SecondsSince(start);
    product += elapsed;
    state.SetIterationTime(elapsed);
    start = std::chrono::steady_clock::now();
    peer();
    other += SecondsSince(start);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["product_ms"] = product / n * 1000;
  state.counters[peerName + "_ms"] = other / n * 1000;
  state.counters["ratio_to_" + peerName] = other > 0 ? product / other : 0;
}

}  // namespace vexa
