#pragma once

#include <string>

namespace tovra {

// Shows the file in the file manager with it selected in its folder; when the path cannot be
// resolved, opens it with the shell's "open" instead. False for an empty path or when both fail.
bool RevealInFileManager(const std::string& path);

}  // namespace tovra
