#pragma once

#include <string>
#include <vector>

namespace platform {

// Recording stand-in for ShellExecuteW with the verb "open": instead of handing the URL to a
// registered handler it appends it as one line to "shell-open.log" in the platform state folder,
// where tests and developers read what would have been opened.
struct ShellOpenResult {
  bool accepted = false;
  int error = 0;  // errno-style code when not accepted
};

// Refuses (EINVAL) what the shell would not open: an empty text, a text without a URL scheme
// ("letter *(letter / digit / + / - / .) :"), or one holding control characters or blanks, which a
// one-line record could not hold either. Fails with the file's errno when the record cannot be
// written.
ShellOpenResult shellOpen(const std::string& url);

// Every URL recorded so far, oldest first.
std::vector<std::string> recordedShellOpens();

// Path of the record; empty when the platform state folder is unavailable.
std::string shellOpenLogPath();

}  // namespace platform
