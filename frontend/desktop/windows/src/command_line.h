#pragma once
// The process's command line as one text, as the program received it: the arguments joined with
// blanks, an argument that is empty or holds a blank, tab or double quote written in double
// quotes with its quotes (and the backslashes before them) escaped by backslashes.

#include <string>
#include <vector>

namespace tovra {

std::string quoteArgument(const std::string& argument);
std::string joinCommandLine(const std::vector<std::string>& arguments);

// Set once by the program entry.
void setProcessArguments(const std::vector<std::string>& arguments);
const std::vector<std::string>& processArguments();
// The whole command line, program first.
std::string fullCommandLine();
// The command line without the program.
std::string commandLineTail();
// ASCII letters lower-cased.
std::string lowerAscii(std::string text);
// True when the whole command line holds "--type=" (a CEF sub-process).
bool isChildProcessCommandLine();

}  // namespace tovra
