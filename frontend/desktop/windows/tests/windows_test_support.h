#pragma once
// Helpers of the program's tests: a temporary folder that stands in for the user's data
// folders, the browser-process log captured into a file, and a private local application data
// folder with a fresh virtual desktop.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cef/src/cef_logging.h"
#include "platform/win/src/local_app_data.h"
#include "platform/win/src/window_system.h"

namespace tovra::testing {

struct LogLine {
  std::string severity;
  std::string text;
};

class ScratchFolder {
 public:
  ScratchFolder() {
    char tmpl[] = "/tmp/tovra-windows-XXXXXX";
    path_ = ::mkdtemp(tmpl);
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// A fresh virtual desktop with one top-level window of its own class.
inline HWND resetDesktopWithWindow(const char* className, WNDPROC proc, DWORD style, RECT rect) {
  platform::VirtualDesktop::reset();
  WNDCLASS wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  RegisterClass(&wc);
  return CreateWindowEx(0, className, "", style, rect.left, rect.top, rect.right - rect.left,
                        rect.bottom - rect.top, nullptr, nullptr);
}

// Points the local and roaming data folders into a scratch folder and the log into a file.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv(platform::kLocalAppDataEnv, (scratch_.path() + "/local").c_str(), 1);
    ::setenv(platform::kRoamingAppDataEnv, (scratch_.path() + "/roaming").c_str(), 1);
    std::filesystem::create_directories(scratch_.path() + "/local");
    std::filesystem::create_directories(scratch_.path() + "/roaming");
    logPath_ = scratch_.path() + "/browser.log";
    cef::setLogDestination(logPath_, LOGSEVERITY_INFO);
  }
  void TearDown() override {
    cef::resetLogDestination();
    ::unsetenv(platform::kLocalAppDataEnv);
    ::unsetenv(platform::kRoamingAppDataEnv);
  }

  // The log lines written so far whose text contains `needle` (all when empty).
  std::vector<LogLine> logLines(const std::string& needle = "") const {
    std::vector<LogLine> out;
    std::ifstream in(logPath_);
    std::string line;
    while (std::getline(in, line)) {
      size_t close = line.find("] ");
      if (line.empty() || line[0] != '[' || close == std::string::npos) continue;
      std::string prefix = line.substr(1, close - 1);
      // prefix: pid:tid:time:SEVERITY:file(line)
      size_t a = prefix.find(':');
      size_t b = prefix.find(':', a + 1);
      size_t c = prefix.find(':', b + 1);
      size_t d = prefix.find(':', c + 1);
      LogLine entry{prefix.substr(c + 1, d - c - 1), line.substr(close + 2)};
      if (needle.empty() || entry.text.find(needle) != std::string::npos) out.push_back(entry);
    }
    return out;
  }

  std::string scratch(const std::string& name) const { return scratch_.path() + "/" + name; }

  static void writeFile(const std::string& path, const std::string& content, bool executable = false) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    if (executable)
      std::filesystem::permissions(path,
                                   std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                       std::filesystem::perms::others_exec,
                                   std::filesystem::perm_options::add);
  }

  ScratchFolder scratch_;
  std::string logPath_;
};

}  // namespace tovra::testing

namespace tovra::test {

class ScopedAppData {
 public:
  ScopedAppData() {
    char pattern[] = "/tmp/t3a-appdata-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    dir_ = made != nullptr ? made : "";
    ::setenv(platform::kLocalAppDataEnv, dir_.c_str(), 1);
    platform::VirtualDesktop::reset();
  }
  ~ScopedAppData() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    ::unsetenv(platform::kLocalAppDataEnv);
  }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

}  // namespace tovra::test
