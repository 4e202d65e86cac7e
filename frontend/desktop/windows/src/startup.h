#pragma once
// Pieces of the program's start-up that run before the main window exists: the parent wait of a
// restart, the cache clearing, the CEF settings texts, the bridge launcher and the start-up
// thread wrapper.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tovra {

// The number after "--parent-pid=" (found in the lowered tail, read from the tail): leading
// blanks skipped, digits up to the first non-digit. Throws std::invalid_argument without a digit
// and std::out_of_range beyond 32 bits; nullopt without the switch.
std::optional<uint32_t> parentPidOf(const std::string& tail);
// Waits up to `timeoutMs` for the process to end; false at once when it cannot be opened (it has
// ended already). True when it ended within the time.
bool waitForProcessExit(uint32_t pid, int timeoutMs);

// Deletes the cache root and everything under it; symbolic links inside are removed, never
// followed. Logs and returns false on failure.
bool clearCacheRoot(const std::string& cacheRoot);
// Clears the cache when the lowered tail asks for it or the marker file is there (the marker is
// consumed). True when a clearing ran.
bool clearCacheIfRequested(const std::string& loweredTail, const std::string& cacheRoot);
// Creates the marker that makes the next start clear the cache.
void writeClearCacheMarker();

std::string userAgentFor(const std::string& version);
// The locale, with ",en-US;q=0.9,en;q=0.8" appended unless it starts with "en".
std::string acceptLanguageFor(const std::string& locale);
// The user's locale name ("de-DE") from LC_ALL / LC_MESSAGES / LANG; empty when none is set.
std::string userLocaleName();

// The mutex that the bridge service holds while it runs.
inline constexpr const char* kBridgeMutexName = "Local\\TovraBridge_SingleInstance";
// Starts "<program folder>/bridge/TovraBridge" unless it already runs.
void launchBridgeIfNeeded();
void runStartupTask(const std::string& name, const std::function<void()>& task);

}  // namespace tovra
