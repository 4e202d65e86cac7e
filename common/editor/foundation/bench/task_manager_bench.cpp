#include <benchmark/benchmark.h>

#include <atomic>

#include "foundation/src/thread_pool.h"

namespace {

// Posts N trivial compute tasks from one thread and waits until the pool has run them all.
void BM_TaskManager_PostAndRunComputeTasks(benchmark::State& state) {
  foundation::SetEnterRouting(true);
  const int64_t count = state.range(0);
  std::atomic<int64_t> ran{0};
  for (auto _ : state) {
    for (int64_t i = 0; i < count; ++i) {
      foundation::Post(foundation::TaskChannel::Compute,
                       [&ran] { ran.fetch_add(1, std::memory_order_relaxed); });
    }
    foundation::WaitIdle(foundation::TaskChannel::Compute, 600000);
  }
  if (ran.load() != count * static_cast<int64_t>(state.iterations())) {
    state.SkipWithError("not every task ran");
  }
  state.SetItemsProcessed(count * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TaskManager_PostAndRunComputeTasks)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// The same tasks routed to a channel that runs them on the calling thread, for comparison.
void BM_TaskManager_PostCallerThreadTasks(benchmark::State& state) {
  const int64_t count = state.range(0);
  int64_t ran = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < count; ++i) {
      foundation::Post(foundation::TaskChannel::MainQueue, [&ran] { ++ran; });
    }
  }
  benchmark::DoNotOptimize(ran);
  state.SetItemsProcessed(count * static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_TaskManager_PostCallerThreadTasks)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
