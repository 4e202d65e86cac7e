#pragma once

#include <string>

namespace platform {

// Full path of the running executable (the GetModuleFileNameW stand-in), from /proc/self/exe.
// When the file has been deleted or replaced while the process runs, the path it had is returned
// (without the kernel's " (deleted)" mark), so that callers can see that it no longer exists.
// Empty when it cannot be read.
std::string currentExecutablePath();

}  // namespace platform
