#pragma once
// The renderer's performance hooks, read by the canvas and the engine wrapper to feed the
// performance trace. Installed once by the renderer delegate before any context is wired.

#include <cstddef>
#include <cstdint>

namespace tovra {

struct PerfEventRecord {
  const char* name;
  uint64_t timestampUs;
  uint64_t durationUs;
};

struct PerfHooks {
  void* user = nullptr;
  void (*onEvents)(const PerfEventRecord* records, size_t count, void* user) = nullptr;
  void (*onEvent)(const char* name, const char* attrs, uint64_t timestampUs, void* user) = nullptr;
  bool enabled = false;
};

extern PerfHooks perfHooks;

// Fills perfHooks with the trace-writing functions.
void installPerfHooks();

}  // namespace tovra
