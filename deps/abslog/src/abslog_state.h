#pragma once

#include <string_view>

#include "absl/log/log_entry.h"

// Process-wide logging state shared by the statement, registry and configuration code.
namespace absl {
ABSL_NAMESPACE_BEGIN
namespace log_internal::state {

bool Initialized();
bool BacktraceRequested(std::string_view path, std::string_view basename, int line);

// Sends the entry to every registered sink. Returns false, sending nothing, when the calling
// thread is already inside a sink's Send (the caller then writes to standard error instead).
bool DispatchToSinks(const absl::LogEntry& entry);

unsigned VLogGeneration();
int VLogLevelFor(std::string_view file);

}  // namespace log_internal::state
ABSL_NAMESPACE_END
}  // namespace absl
