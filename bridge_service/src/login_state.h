#pragma once

#include <cstdint>
#include <string>

namespace bridge_service {

// The sign-in that the desktop program records in bridge_state.json. The file is outside input:
// it is scanned, never trusted to be well-formed JSON.
struct LoginState {
  std::string domain;
  std::string userID;
  int64_t tokenExp = 0;  // seconds since 1970-01-01 UTC; 0 when absent or unreadable
};

// A state file holds a few hundred bytes; larger files are refused unread.
inline constexpr long long kMaxStateFileBytes = 64 * 1024;

// "<local application data>/Tovra/bridge_state.json" (the folder is created); empty, with an
// Error line, when the local application data folder is unavailable.
std::string GetStateFilePath();
// True when the file holds a usable sign-in (non-empty domain and user ID, tokenExp > 0). The
// record is filled with what was read even when false. `rawContent`, when given, receives the
// bytes read, so that an expired file can later be deleted only if it is still the same.
bool ReadState(LoginState& state, std::string* rawContent = nullptr);
bool IsTokenExpired(int64_t tokenExp);
// Removes the state file; always true. With `expectedContent`, the file is removed only while it
// still holds exactly those bytes, so that a sign-in written meanwhile by the desktop program
// survives.
bool DeleteStateFile(const std::string* expectedContent = nullptr);

// Text scanners for one key: the bytes between the first two double quotes after the key's colon,
// and the integer after the colon (spaces and tabs skipped; default when absent or unreadable).
std::string ExtractJsonString(const std::string& text, const std::string& key);
int64_t ExtractJsonInt64(const std::string& text, const std::string& key, int64_t defaultValue);

}  // namespace bridge_service
