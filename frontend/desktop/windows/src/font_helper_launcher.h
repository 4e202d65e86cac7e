#pragma once
// Starts the font helper (font-helper/font-helper beside the executable) once at start-up on a
// detached thread, waits for it and logs how it ended. Nothing depends on its result.

#include <string>

namespace tovra {

// True when the helper exists and its thread was started.
bool LaunchFontHelperAsync();
// The helper's path when it exists, else empty.
std::string FindFontHelperPath();
// Thread body: starts the helper (no arguments, no shell), waits without a time limit and logs
// its exit code. Every exception is caught and logged.
void RunFontHelper(std::string path);

}  // namespace tovra
