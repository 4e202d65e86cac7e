#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bridge_service {

inline constexpr const char* kMinimumAppVersion = "2.32.10";
// The desktop program's executable, in the folder above the bridge's own folder.
inline constexpr const char* kMainAppFileName = "Tovra";
// Name of the per-user auto-start value that the self-cleanup removes.
inline constexpr const char* kRunValueName = "TovraBridge";

std::string GetBridgeVersion();
std::string GetPlatformName();

// "2.32.10" -> {2, 32, 10}. Each component is read as a stream reads an int (leading blanks and a
// sign accepted, no digits give 0, overflow saturates); a trailing '.' adds no component.
std::vector<int32_t> ParseVersion(const std::string& text);
// Negative, zero or positive as a is lower than, equal to or higher than b; missing components
// count as 0.
long long CompareVersions(const std::string& a, const std::string& b);
// The product version from the file's version resource; empty when there is none.
std::string GetFileProductVersion(const std::string& path);

// Path of the running executable. Tests may replace it to place the program in a made-up layout.
std::string GetExecutablePath();
void SetExecutablePathForTesting(const std::string& path);

// The desktop program's executable: the bridge's folder's parent followed by "/Tovra".
std::string GetMainAppPath();
// The bridge's folder followed by "/" and `relativePath` (its own separators kept).
std::string GetExeRelativePath(const std::string& relativePath);

// Whole file, byte for byte; false for an empty path or a file that cannot be opened. A file that
// does not change while it is read lands straight in `out`'s one buffer, with no other copy, so a
// file holding a key needs only `out` wiped.
bool ReadFileToString(const std::string& path, std::string& out);
// True when the file is gone afterwards (also when it did not exist); false when its folder does
// not exist or it cannot be removed.
bool DeleteFileUtf8(const std::string& path);

// Overwrites the text's bytes in a way the compiler cannot drop, then empties it. For key material.
void CleanseSecret(std::string& secret);

// Hands the URL to the shell's "open" verb (a recording stand-in here, see platform/win).
bool OpenUrl(const std::string& url);

}  // namespace bridge_service
