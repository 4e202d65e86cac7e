#pragma once
// A scratch directory and a captured log for the view-layer tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cef/src/cef_logging.h"

namespace cefview::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "cefview-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeFile(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Sends CEF's log to a file of the scratch directory while it lives.
class CapturedLog {
 public:
  explicit CapturedLog(const ScratchDir& dir) : path_(dir / "captured.log") {
    cef::setLogDestination(path_, LOGSEVERITY_VERBOSE);
  }
  ~CapturedLog() { cef::resetLogDestination(); }
  std::string text() const { return readFile(path_); }
  void clear() const { writeFile(path_, ""); }

 private:
  std::string path_;
};

}  // namespace cefview::testing
