#pragma once

namespace bridge_service {

// True when the bridge should leave auto-start and end: the desktop program is missing, older
// than the minimum version (or its version unreadable), or the bridge's own executable is gone.
// Reads the file system afresh on every call; safe on several threads at once.
bool ShouldPerformSelfCleanup();
bool IsAppVersionCompatible();
// Removes the per-user auto-start value; always true.
bool PerformSelfCleanup();

}  // namespace bridge_service
