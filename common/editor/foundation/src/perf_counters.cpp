#include "foundation/src/perf_counters.h"

#include <unistd.h>

#include <cstdio>

namespace foundation {

PerfCounters& PerfCounters::instance() {
  static PerfCounters counters;
  return counters;
}

PerfCounters::MemoryInfo PerfCounters::memoryInfo() const {
  MemoryInfo info;
  long page = sysconf(_SC_PAGESIZE);
  if (page <= 0) return info;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    unsigned long long size = 0;
    unsigned long long resident = 0;
    if (std::fscanf(statm, "%llu %llu", &size, &resident) == 2)
      info.workingSetBytes = resident * uint64_t(page);
    std::fclose(statm);
  }
  long pages = sysconf(_SC_PHYS_PAGES);
  if (pages > 0) info.totalPhysicalBytes = uint64_t(pages) * uint64_t(page);
  return info;
}

}  // namespace foundation
