#pragma once

#include <cstdint>

namespace foundation {

// Process statistics for diagnostics.
class PerfCounters {
 public:
  struct MemoryInfo {
    uint64_t workingSetBytes = 0;  // resident size of the process; 0 when it cannot be read
    uint64_t totalPhysicalBytes = 0;
  };

  static PerfCounters& instance();
  MemoryInfo memoryInfo() const;
};

}  // namespace foundation
