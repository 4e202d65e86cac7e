#pragma once
// WinSparkle callbacks for tests that note what happened, in order, for the test thread to wait
// on. The update-found callback asks for the download at once.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/winsparkle/src/winsparkle.h"

namespace winsparkle::testing {

void clearEvents();
// Waits (at most 30 s) until `count` events were noted; all noted so far.
std::vector<std::string> waitForEvents(size_t count);
// The "updateToast" field seen by the last update-found callback.
std::string lastToast();
// The last progress report (done, total).
std::pair<uint64_t, uint64_t> lastProgress();

// Sets every callback below.
void installRecordingCallbacks();

int recordFound(const win_sparkle_update_info_t* info);  // "found <version> critical=<n> minimum=<m or ->"
int recordProgress(uint64_t done, uint64_t total);
int recordFinished();                  // "finished"
int recordError(const char* message);  // "error <message>"
int recordNoUpdate();                  // "none"
void recordShutdown();                 // "shutdown"

}  // namespace winsparkle::testing
