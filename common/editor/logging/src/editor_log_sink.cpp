#include "logging/src/editor_log_sink.h"

#include <atomic>
#include <mutex>
#include <string>

#include "absl/log/log_sink_registry.h"

namespace logging {
namespace {

std::atomic<EditorLogWriter> gHostWrite{nullptr};

std::mutex gRegistrationMutex;
bool gRegistered = false;

EditorLogSink& editorSink() {
  static auto* sink = new EditorLogSink;  // never destroyed: may stay registered through exit
  return *sink;
}

}  // namespace

void SetEditorLogHost(EditorLogWriter write) {
  gHostWrite.store(write, std::memory_order_release);
}

void EditorLogSink::Send(const absl::LogEntry& entry) {
  EditorLogWriter write = gHostWrite.load(std::memory_order_acquire);
  if (!write) return;
  std::string_view basename = entry.source_basename();
  std::string lineNumber = std::to_string(entry.source_line());
  std::string_view text = entry.text_message();
  std::string line;
  line.reserve(9 + basename.size() + 1 + lineNumber.size() + 2 + text.size());
  line += "[editor] ";
  line += basename;
  line += ':';
  line += lineNumber;
  line += "] ";
  line += text;
  write(static_cast<int>(entry.log_severity()), line);
}

void AddEditorSink() {
  std::lock_guard lock(gRegistrationMutex);
  if (gRegistered) return;
  gRegistered = true;
  absl::AddLogSink(&editorSink());
}

void RemoveEditorSink() {
  std::lock_guard lock(gRegistrationMutex);
  if (!gRegistered) return;
  gRegistered = false;
  absl::RemoveLogSink(&editorSink());
}

}  // namespace logging
