#pragma once
// Runs the current test again in a new process of this test program, for code that fills
// process-wide caches once: the test calls runInFreshProcess() and returns when it is not yet
// in such a process, and does its checks when it is.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace cefview::testing {

inline constexpr char kFreshProcessEnv[] = "CEFVIEW_TEST_FRESH_CASE";

// The case number given to runInFreshProcess, or -1 outside a fresh process.
inline int freshProcessCase() {
  const char* value = std::getenv(kFreshProcessEnv);
  return value ? std::atoi(value) : -1;
}

// The exit status of the new process running only the current test (0 when it passed).
inline int runInFreshProcess(int caseNumber = 0) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv(kFreshProcessEnv, std::to_string(caseNumber).c_str(), 1);
    ::execl("/proc/self/exe", "fresh-process", filter.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace cefview::testing
