#pragma once
// A private local application data folder per test and a fresh virtual desktop.

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/src/local_app_data.h"
#include "platform/win/src/window_system.h"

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
