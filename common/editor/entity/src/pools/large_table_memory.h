#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace entity {

// Memory for large tables that are read at random: aligned to 2 MiB and backed by huge pages
// where the system allows, so a lookup costs one cache miss rather than a TLB miss as well.
// Small requests come from the ordinary heap.
struct LargeTableMemory {
  static constexpr size_t kHugePage = size_t(2) << 20;

  static void* allocate(size_t bytes) {
    if (bytes < kHugePage) return ::operator new(bytes);
    size_t rounded = (bytes + kHugePage - 1) & ~(kHugePage - 1);
    void* p = std::aligned_alloc(kHugePage, rounded);
    if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(p, rounded, MADV_HUGEPAGE);
#endif
    return p;
  }
  static void release(void* p, size_t bytes) {
    if (!p) return;
    if (bytes < kHugePage)
      ::operator delete(p);
    else
      std::free(p);
  }
};

}  // namespace entity
