#pragma once

#include <string>

#include "absl/time/time.h"

namespace logging {

// "%m-%d %H:%M:%S.%E3f" in the local time zone, e.g. "12-16 05:30:12.345" (no year).
std::string formatEntryTime(absl::Time time);

}  // namespace logging
