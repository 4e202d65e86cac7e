#pragma once
// Sweeps the renderers' crash database: every settled minidump in its "reports" folder goes to
// crash reporting and is deleted, dumps older than 30 days are deleted unsent, dumps still being
// written stay for a later sweep, and the database's "metadata" file is reset. Sweeps run on
// detached threads, one at a time.

#include <string>

namespace tovra {

inline constexpr const char* kRendererCrashDatabase = "sentry-renderer";

// Starts one sweep on a detached thread; `hint` names why ("unknown", "renderer").
void StartMinidumpUploader(const std::string& hint);
// The thread body: one sweep, every exception caught and logged.
void MinidumpUploaderThread(std::string hint);
// One sweep on the calling thread.
void ScanRendererMinidumps(const std::string& hint);

}  // namespace tovra
