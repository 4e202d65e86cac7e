#pragma once
// A program's command line in Chromium's form: the program, switches ("--name" or
// "--name=value", also with one dash) and plain arguments; "--" ends the switches.

#include <map>
#include <vector>

#include "platform/cef/src/cef_ref_ptr.h"
#include "platform/cef/src/cef_string.h"

class CefCommandLine : public virtual CefBaseRefCounted {
 public:
  using ArgumentList = std::vector<CefString>;
  using SwitchMap = std::map<CefString, CefString>;

  static CefRefPtr<CefCommandLine> CreateCommandLine();
  // The process's own command line; empty until setGlobal() or InitFromArgv on it.
  static CefRefPtr<CefCommandLine> GetGlobalCommandLine();

  bool IsValid() const { return true; }
  bool IsReadOnly() const { return false; }
  CefRefPtr<CefCommandLine> Copy() const;
  void InitFromArgv(int argc, const char* const* argv);
  void InitFromString(const CefString& commandLine);
  void Reset();

  void GetArgv(std::vector<CefString>& argv) const;
  CefString GetCommandLineString() const;
  CefString GetProgram() const { return program_; }
  void SetProgram(const CefString& program) { program_ = program; }

  bool HasSwitches() const { return !switches_.empty(); }
  bool HasSwitch(const CefString& name) const { return switches_.count(name) != 0; }
  CefString GetSwitchValue(const CefString& name) const;
  void GetSwitches(SwitchMap& switches) const { switches = switches_; }
  void AppendSwitch(const CefString& name) { switches_[name]; }
  void AppendSwitchWithValue(const CefString& name, const CefString& value) { switches_[name] = value; }
  void RemoveSwitch(const CefString& name) { switches_.erase(name); }

  bool HasArguments() const { return !arguments_.empty(); }
  void GetArguments(ArgumentList& arguments) const { arguments = arguments_; }
  void AppendArgument(const CefString& argument) { arguments_.push_back(argument); }

 private:
  void parse(const std::vector<std::string>& argv);

  CefString program_;
  SwitchMap switches_;
  ArgumentList arguments_;
};
