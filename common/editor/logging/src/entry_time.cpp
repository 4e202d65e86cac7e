#include "logging/src/entry_time.h"

namespace logging {

std::string formatEntryTime(absl::Time time) {
  return absl::FormatTime("%m-%d %H:%M:%S.%E3f", time, absl::LocalTimeZone());
}

}  // namespace logging
