#include "command_line.h"

namespace tovra {
namespace {

std::vector<std::string>& argumentsHolder() {
  static std::vector<std::string>* arguments = new std::vector<std::string>();  // lives to the end
  return *arguments;
}

}  // namespace

std::string quoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string joinCommandLine(const std::vector<std::string>& arguments) {
  std::string out;
  for (size_t i = 0; i < arguments.size(); ++i) {
    if (i > 0) out.push_back(' ');
    out += quoteArgument(arguments[i]);
  }
  return out;
}

void setProcessArguments(const std::vector<std::string>& arguments) {
  argumentsHolder() = arguments;
}

const std::vector<std::string>& processArguments() {
  return argumentsHolder();
}

std::string fullCommandLine() {
  return joinCommandLine(argumentsHolder());
}

std::string commandLineTail() {
  const auto& all = argumentsHolder();
  if (all.size() <= 1) return {};
  return joinCommandLine(std::vector<std::string>(all.begin() + 1, all.end()));
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool isChildProcessCommandLine() {
  return fullCommandLine().find("--type=") != std::string::npos;
}

}  // namespace tovra
