#pragma once

// Timing helpers of the benchmarks that run ours beside a floor in one run.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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

// A field of /proc/self/status in KiB; -1 when absent.
inline long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(key));
  return -1;
}

// The growth of the peak resident size while `pass` runs, in a child process (MiB; -1 when the
// peak cannot be reset or the pass failed).
template <typename F>
double peakGrowthMiB(const F& pass) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    double growth = -1;
    // Writing 5 to clear_refs resets the peak resident size to the current one.
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
      bool reset = std::fputs("5", f) >= 0;
      reset = std::fclose(f) == 0 && reset;
      long base = statusKiB("VmRSS:");
      if (reset && pass()) growth = double(statusKiB("VmHWM:") - base) / 1024.0;
    }
    ssize_t written = write(fds[1], &growth, sizeof(growth));
    _exit(written == sizeof(growth) ? 0 : 1);
  }
  close(fds[1]);
  double growth = -1;
  if (child < 0 || read(fds[0], &growth, sizeof(growth)) != sizeof(growth)) growth = -1;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return growth;
}

}  // namespace dataproc::bench
