#pragma once
// Starting helper programs: the executable and its arguments go to posix_spawn as they are,
// never through a shell.

#include <string>
#include <vector>

namespace tovra {

// Starts `path` with `arguments` (not including the program) in a session of its own, and reaps
// it from a detached thread when it ends. The child's process id, or -1 with errno set.
int spawnDetached(const std::string& path, const std::vector<std::string>& arguments);

}  // namespace tovra
