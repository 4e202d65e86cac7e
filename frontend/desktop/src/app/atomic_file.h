#pragma once

#include <string>

namespace tovra {

// Writes `content` to "<path>.tmp", makes it durable and renames it onto `path`, so that a
// failed or interrupted write leaves the previous file whole. The temporary file is removed on
// failure.
bool writeFileAtomically(const std::string& path, const std::string& content);

}  // namespace tovra
