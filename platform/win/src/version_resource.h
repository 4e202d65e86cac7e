#pragma once

#include <string>

namespace platform {

// ELF executables carry no version resource; the stand-in is a text file beside the executable,
// named after it with ".version" appended, holding "Name=Value" lines of the string table
// (ProductVersion, FileVersion, ...). Lines without '=' and blank lines are ignored; the first
// line of a name wins; a trailing carriage return is dropped.
inline constexpr const char* kVersionResourceSuffix = ".version";

// The value of `name` in the version resource of the file at `path`; empty when the file has no
// version resource or no such value (VerQueryValueW failing).
std::string versionResourceValue(const std::string& path, const std::string& name);

// The "ProductVersion" value.
std::string fileProductVersion(const std::string& path);

}  // namespace platform
