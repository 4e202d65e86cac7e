#pragma once
// Links of the program's own scheme: found in a command line, handed to the main window on the
// UI thread, and read for their parameters.

#include <functional>
#include <string>

namespace tovra {

class DeepLink {
 public:
  static constexpr const char* kPrefix = "velquin://";

  // The first "velquin://" link in the text, up to a blank or a double quote; empty when none.
  static std::string extractFromCommandLine(const std::string& commandLine);
  // The decoded value of the query parameter `name`; empty when absent, valueless or repeated.
  static std::string queryParam(const std::string& url, const std::string& name);
  static bool isValidNodeIdList(const std::string& text);
  static bool isValidCommentId(const std::string& text);
};

// The text as a JSON string literal: ASCII only, invalid UTF-8 replaced.
std::string jsonQuote(const std::string& text);

// The handler of command lines forwarded by a second instance: a found link goes to `openLink`
// in a task on the UI thread. `openLink` is asked for through `target` when the task runs.
using OpenLinkTarget = std::function<void(const std::string& link)>;
std::function<void(const std::u16string& commandLine)> makeForwardedCommandLineHandler(
    std::function<OpenLinkTarget()> target);

}  // namespace tovra
