#pragma once

#include <string_view>

#include "absl/log/log_sink.h"

namespace logging {

// The host's log that the editor sink writes into (in the desktop program, CEF's log).
// Severities: 0 info, 1 warning, 2 error. Until a host is set, the sink drops its lines.
struct EditorLogHost {
  int (*minLevel)() = nullptr;  // entries below it are dropped; null means 0
  void (*write)(int severity, std::string_view line) = nullptr;
};
void SetEditorLogHost(EditorLogHost host);

// Writes "[editor] <file>:<line>] <text>" into the host's log at the entry's severity; a fatal
// entry goes out at error severity prefixed "[FATAL] " (the logging library ends the program).
// Stateless; Send may run on any thread.
class EditorLogSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override;
  void Flush() override {}
};

// Register / unregister the one process-wide editor sink; repeated calls do nothing.
void AddEditorSink();
void RemoveEditorSink();

}  // namespace logging
