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

// AssocQueryStringW(ASSOCSTR_EXECUTABLE) for the verb "open" of an association ("http"): the
// string value "Executable" of the registry stand-in's key
// "Software\Classes\<association>\shell\open\command"; empty when none is registered.
std::string assocQueryExecutable(const std::string& association);

// ShellExecuteW with the verb "open", an executable as the file and one parameter: the program
// is started directly (posix_spawn, no shell) with the parameter as its single argument, so
// nothing in the parameter is ever interpreted. Refuses (EINVAL) an executable path that is not
// absolute; otherwise the spawn's error code. The child is not waited for.
ShellOpenResult shellExecuteProgram(const std::string& executable, const std::string& parameter);

// Stand-in for SHParseDisplayName + SHOpenFolderAndSelectItems: the item's folder would open
// with the item selected. Refuses (EINVAL) a path that is not absolute or holds control
// characters, and fails with errno for a path that does not exist (the parse fails); otherwise
// appends the path as one line to "shell-reveal.log" in the platform state folder.
ShellOpenResult shellOpenFolderAndSelect(const std::string& path);
std::vector<std::string> recordedShellReveals();

// Every URL recorded so far, oldest first.
std::vector<std::string> recordedShellOpens();

// Path of the record; empty when the platform state folder is unavailable.
std::string shellOpenLogPath();

}  // namespace platform
