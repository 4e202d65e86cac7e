#pragma once

#include <string>
#include <string_view>

namespace bridge_service {

enum class LogLevel : int { Debug = 0, Info = 1, Warning = 2, Error = 3 };

// Largest bridge.log that is left in place; the next line rotates a larger file to bridge.log.old.
inline constexpr long long kMaxLogFileBytes = 2 * 1024 * 1024;

// Writes one time-stamped line to standard error (the stand-in for the debugger output) and
// appends it to bridge.log, rotating first when the file has grown too large. Never fails towards
// the caller. Control characters in the message (line breaks included) are written as \xNN so
// that text taken from requests or files cannot forge lines. Safe from any thread; lines are
// serialised and each reaches the file whole with one append.
void WriteLog(LogLevel level, std::string_view message);

// "<local application data>/Tovra"; empty when the local application data folder is unavailable.
std::string GetLogDirectory();
// The log folder followed by "/bridge.log"; empty when the folder is empty.
std::string GetLogFilePath();
// Renames the file at `path` to bridge.log.old (replacing an older one) when it is larger than
// kMaxLogFileBytes. Failures are silent.
void RotateLogIfNeeded(const std::string& path);

// The formatted line without its line feed, as WriteLog builds it (exposed for tests).
std::string FormatLogLine(LogLevel level, std::string_view message);

}  // namespace bridge_service
