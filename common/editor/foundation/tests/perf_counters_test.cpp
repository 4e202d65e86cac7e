#include "foundation/src/perf_counters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace foundation {
namespace {

// The working set is the resident size: it grows by what the process touches and stays below the
// machine's memory.
TEST(PerfCounters, WorkingSetFollowsTouchedMemory) {
  PerfCounters& counters = PerfCounters::instance();
  PerfCounters::MemoryInfo before = counters.memoryInfo();
  ASSERT_GT(before.workingSetBytes, 0u);
  ASSERT_GT(before.totalPhysicalBytes, before.workingSetBytes);

  constexpr size_t kTouched = size_t(64) << 20;
  auto block = std::make_unique<char[]>(kTouched);
  std::memset(block.get(), 0x5A, kTouched);
  PerfCounters::MemoryInfo after = counters.memoryInfo();
  EXPECT_GE(after.workingSetBytes, before.workingSetBytes + kTouched / 2);
  EXPECT_EQ(after.totalPhysicalBytes, before.totalPhysicalBytes);
  EXPECT_EQ(block[kTouched - 1], 0x5A);
}

}  // namespace
}  // namespace foundation
