#pragma once
// The sign-in that the bridge service TovraBridge needs to know: the file bridge_state.json
// under "<local application data>/Tovra", written at sign-in and deleted at sign-out.

#include <cstdint>
#include <string>

namespace tovra {

// "<local application data>/Tovra/bridge_state.json" (the folder is created); empty when the
// local application data folder is unavailable.
std::string bridgeStateFilePath();
// The file's text for the values; `now` is seconds since 1970-01-01 UTC.
std::string bridgeStateText(const std::string& domain, const std::string& userID, int64_t tokenExp,
                            int64_t now);
// True when the text can stand between the double quotes of the file as it is: no double quote,
// backslash or control character, which would let a value end its field and plant other keys.
bool isSafeBridgeStateValue(const std::string& value);
// Completes a missing user id from the stored user object and a missing expiry from the stored
// token, then writes the file. False without writing when either is still missing.
bool writeLoginState(std::string userID, int64_t tokenExp);
// Writes the file through a temporary file and a rename, so that the bridge never reads a
// half-written file. False for a refused value or a file that cannot be written.
bool writeBridgeStateFile(const std::string& userID, int64_t tokenExp);
// True when the file is gone afterwards (also when it was not there).
bool deleteBridgeStateFile();
// The "exp" of a token's payload (base64url JSON between its first two dots); 0 when none.
int64_t tokenExpiryOf(const std::string& token);

}  // namespace tovra
