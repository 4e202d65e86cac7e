#pragma once

#include <string_view>

#include "absl/log/log_sink.h"

namespace logging {

// Writes one line into the host's log (in the desktop program, CEF's log) at the given severity
// (0 info, 1 warning, 2 error, 3 fatal). Called on whatever thread logged.
using EditorLogWriter = void (*)(int severity, std::string_view line);
// Until a writer is set (or after it is set to null) the editor sink drops its lines.
void SetEditorLogHost(EditorLogWriter write);

// Writes "[editor] <file>:<line>] <text>" into the host's log at the entry's severity.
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
