#include "platform/cef/src/cef_command_line.h"

#include <mutex>
#include <string>

CefRefPtr<CefCommandLine> CefCommandLine::CreateCommandLine() {
  return new CefCommandLine();
}

CefRefPtr<CefCommandLine> CefCommandLine::GetGlobalCommandLine() {
  static CefRefPtr<CefCommandLine> global = CreateCommandLine();
  return global;
}

CefRefPtr<CefCommandLine> CefCommandLine::Copy() const {
  CefRefPtr<CefCommandLine> c = CreateCommandLine();
  c->program_ = program_;
  c->switches_ = switches_;
  c->arguments_ = arguments_;
  return c;
}

void CefCommandLine::Reset() {
  program_.clear();
  switches_.clear();
  arguments_.clear();
}

void CefCommandLine::parse(const std::vector<std::string>& argv) {
  Reset();
  if (argv.empty()) return;
  program_ = argv[0];
  bool switchesDone = false;
  for (size_t i = 1; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (!switchesDone && a == "--") {
      switchesDone = true;
      continue;
    }
    size_t dashes = a.rfind("--", 0) == 0 ? 2 : (a.size() > 1 && a[0] == '-') ? 1 : 0;
    if (switchesDone || dashes == 0) {
      arguments_.push_back(a);
      continue;
    }
    std::string body = a.substr(dashes);
    size_t eq = body.find('=');
    if (eq == std::string::npos)
      switches_[body];
    else
      switches_[body.substr(0, eq)] = body.substr(eq + 1);
  }
}

void CefCommandLine::InitFromArgv(int argc, const char* const* argv) {
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  parse(args);
}

void CefCommandLine::InitFromString(const CefString& commandLine) {
  // Whitespace separates words; double quotes group, a backslash escapes a quote.
  std::vector<std::string> args;
  std::string text = commandLine.ToString(), cur;
  bool quoted = false, any = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\' && i + 1 < text.size() && text[i + 1] == '"') {
      cur.push_back('"');
      ++i;
      any = true;
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (!quoted && (c == ' ' || c == '\t' || c == '\n')) {
      if (any) args.push_back(cur);
      cur.clear();
      any = false;
    } else {
      cur.push_back(c);
      any = true;
    }
  }
  if (any) args.push_back(cur);
  parse(args);
}

CefString CefCommandLine::GetSwitchValue(const CefString& name) const {
  auto it = switches_.find(name);
  return it == switches_.end() ? CefString() : it->second;
}

void CefCommandLine::GetArgv(std::vector<CefString>& argv) const {
  argv.clear();
  argv.push_back(program_);
  for (const auto& [k, v] : switches_)
    argv.push_back(v.empty() ? CefString("--" + k.ToString())
                             : CefString("--" + k.ToString() + "=" + v.ToString()));
  if (!arguments_.empty()) argv.push_back(CefString("--"));
  for (const auto& a : arguments_) argv.push_back(a);
}

CefString CefCommandLine::GetCommandLineString() const {
  std::vector<CefString> argv;
  GetArgv(argv);
  std::string out;
  for (const auto& a : argv) {
    std::string s = a.ToString();
    if (!out.empty()) out.push_back(' ');
    if (s.find_first_of(" \t\"") != std::string::npos || s.empty()) {
      out.push_back('"');
      for (char c : s) {
        if (c == '"') out.push_back('\\');
        out.push_back(c);
      }
      out.push_back('"');
    } else {
      out += s;
    }
  }
  return out;
}
