#include "absl/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "absl/log/check.h"
#include "absl/log/globals.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"

namespace {

struct Captured {
  std::string text;
  std::string withPrefix;
  std::string basename;
  int line;
  absl::LogSeverity severity;
  int verbosity;
  bool hasStack;
};

class RecordingSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    entries.push_back({std::string(entry.text_message()),
                       std::string(entry.text_message_with_prefix_and_newline()),
                       std::string(entry.source_basename()), entry.source_line(), entry.log_severity(),
                       entry.verbosity(), !entry.stacktrace().empty()});
  }
  void Flush() override { ++flushes; }
  std::vector<Captured> entries;
  int flushes = 0;
};

// Registers a recording sink for the duration of a test.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override { absl::AddLogSink(&sink_); }
  void TearDown() override { absl::RemoveLogSink(&sink_); }
  RecordingSink sink_;
};

TEST_F(LogTest, SinkReceivesTextLocationAndSeverity) {
  int line = __LINE__ + 1;
  LOG(WARNING) << "value " << 42;
  ASSERT_EQ(sink_.entries.size(), 1u);
  const Captured& e = sink_.entries[0];
  EXPECT_EQ(e.text, "value 42");
  EXPECT_EQ(e.basename, "log_test.cpp");
  EXPECT_EQ(e.line, line);
  EXPECT_EQ(e.severity, absl::LogSeverity::kWarning);
  EXPECT_EQ(e.verbosity, absl::LogEntry::kNoVerbosityLevel);
  // "W1217 10:40:47.123456   12345 log_test.cpp:NN] value 42\n"
  EXPECT_THAT(e.withPrefix, ::testing::MatchesRegex("W[0-9]{4} [0-9:]{8}\\.[0-9]{6} +[0-9]+ log_test\\.cpp:" +
                                                    std::to_string(line) + "\\] value 42\n"));
}

TEST_F(LogTest, AtLocationAndNoPrefix) {
  LOG(INFO).AtLocation("some/dir/unit.cpp", 890) << "moved";
  absl::EnableLogPrefix(false);
  LOG(INFO) << "bare";
  absl::EnableLogPrefix(true);
  ASSERT_EQ(sink_.entries.size(), 2u);
  EXPECT_EQ(sink_.entries[0].basename, "unit.cpp");
  EXPECT_EQ(sink_.entries[0].line, 890);
  EXPECT_EQ(sink_.entries[1].withPrefix, "bare\n");
}

TEST_F(LogTest, StderrThresholdAndMinLevel) {
  absl::ScopedStderrThreshold threshold(absl::LogSeverityAtLeast::kError);
  ::testing::internal::CaptureStderr();
  LOG(INFO) << "quiet info";
  LOG(ERROR) << "loud error";
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("quiet info"), std::string::npos);
  EXPECT_NE(err.find("loud error"), std::string::npos);
  EXPECT_EQ(sink_.entries.size(), 2u);

  {
    absl::ScopedMinLogLevel min(absl::LogSeverityAtLeast::kWarning);
    LOG(INFO) << "dropped";
    LOG(WARNING) << "kept";
  }
  ASSERT_EQ(sink_.entries.size(), 3u);
  EXPECT_EQ(sink_.entries[2].text, "kept");
}

TEST_F(LogTest, RuntimeSeverityAndPrefixedSpellings) {
  absl::LogSeverity severity = absl::LogSeverity::kWarning;
  LOG(LEVEL(severity)) << "runtime";
  ABSL_LOG(INFO) << "prefixed";
  ABSL_LOG_IF(INFO, false) << "skipped";
  ASSERT_EQ(sink_.entries.size(), 2u);
  EXPECT_EQ(sink_.entries[0].severity, absl::LogSeverity::kWarning);
  EXPECT_EQ(sink_.entries[1].text, "prefixed");
}

TEST_F(LogTest, ConditionalAndCountedStatements) {
  for (int i = 0; i < 10; ++i) {
    LOG_IF(INFO, i == 3) << "if " << i;
    LOG_FIRST_N(INFO, 2) << "first " << i;
    LOG_EVERY_N(INFO, 4) << "every " << i;
  }
  std::vector<std::string> texts;
  for (const auto& e : sink_.entries) texts.push_back(e.text);
  EXPECT_THAT(texts, ::testing::ElementsAre("first 0", "every 0", "first 1", "if 3", "every 4", "every 8"));
}

TEST_F(LogTest, VerboseLevels) {
  EXPECT_EQ(absl::SetGlobalVLogLevel(1), 0);
  VLOG(1) << "v1";
  VLOG(2) << "v2";
  EXPECT_EQ(absl::SetVLogLevel("log_te?t", 3), 1);  // no pattern yet: the global level applied
  VLOG(3) << "v3";
  EXPECT_EQ(absl::SetVLogLevel("log_te?t", 0), 3);
  VLOG(1) << "hidden";
  absl::SetVLogLevel("*other*", 5);
  VLOG(1) << "still hidden";
  absl::SetVLogLevel("log_te?t", 1);
  EXPECT_EQ(absl::SetGlobalVLogLevel(0), 1);
  EXPECT_TRUE(VLOG_IS_ON(1));
  EXPECT_FALSE(VLOG_IS_ON(2));
  ASSERT_EQ(sink_.entries.size(), 2u);
  EXPECT_EQ(sink_.entries[0].text, "v1");
  EXPECT_EQ(sink_.entries[0].verbosity, 1);
  EXPECT_EQ(sink_.entries[1].text, "v3");
}

TEST_F(LogTest, PerrorAndBacktraceLocation) {
  errno = ENOENT;
  PLOG(INFO) << "open";
  int line = __LINE__ + 2;
  absl::SetLogBacktraceLocation("log_test.cpp", line);
  LOG(INFO) << "traced";
  LOG(INFO) << "untraced";
  absl::ClearLogBacktraceLocation();
  ASSERT_EQ(sink_.entries.size(), 3u);
  EXPECT_THAT(sink_.entries[0].text, ::testing::StartsWith("open: "));
  EXPECT_THAT(sink_.entries[0].text, ::testing::EndsWith("[2]"));
  EXPECT_TRUE(sink_.entries[1].hasStack);
  EXPECT_FALSE(sink_.entries[2].hasStack);
}

class ReentrantSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    ++calls;
    if (entry.text_message() == "outer") LOG(INFO) << "from inside";
  }
  int calls = 0;
};

TEST(LogSinkTest, LoggingInsideASinkGoesToStderrOnly) {
  ReentrantSink sink;
  absl::AddLogSink(&sink);
  ::testing::internal::CaptureStderr();
  LOG(INFO) << "outer";
  std::string err = ::testing::internal::GetCapturedStderr();
  absl::RemoveLogSink(&sink);
  EXPECT_EQ(sink.calls, 1);
  EXPECT_NE(err.find("from inside"), std::string::npos);
}

TEST(LogSinkTest, FlushReachesSinks) {
  RecordingSink sink;
  absl::AddLogSink(&sink);
  absl::FlushLogSinks();
  absl::RemoveLogSink(&sink);
  absl::FlushLogSinks();
  EXPECT_EQ(sink.flushes, 1);
}

using LogDeathTest = ::testing::Test;

TEST(LogDeathTest, FatalStatementsAndChecks) {
  EXPECT_DEATH(LOG(FATAL) << "fatal text", "log_test.cpp:[0-9]+\\] fatal text");
  int a = 1, b = 2;
  EXPECT_DEATH(CHECK(a == b) << "context", "Check failed: a == b context");
  EXPECT_DEATH(CHECK_EQ(a, b), "Check failed: a == b \\(1 vs. 2\\)");
  EXPECT_DEATH(CHECK_LT(b, a) << "more", "Check failed: b < a \\(2 vs. 1\\) more");
  EXPECT_EXIT(QCHECK(a > b), ::testing::ExitedWithCode(1), "Check failed: a > b");
  const char* hello = "hello";
  std::string copy = "hello";
  CHECK_STREQ(hello, copy.c_str());
  CHECK_STRNE(hello, nullptr);
  EXPECT_DEATH(CHECK_STREQ(hello, "world"), "Check failed: hello == \"world\" \\(hello vs. world\\)");
  EXPECT_DEATH(ABSL_CHECK_EQ(a, b), "Check failed: a == b");
  CHECK(a < b);
  CHECK_NE(a, b);
  CHECK_LE(a, a);
}

TEST(LogDeathTest, SinkMisuseIsFatal) {
  RecordingSink sink;
  EXPECT_DEATH(absl::RemoveLogSink(&sink), "Mismatched log sink being removed");
  absl::AddLogSink(&sink);
  EXPECT_DEATH(absl::AddLogSink(&sink), "Duplicate log sinks are not supported");
  absl::RemoveLogSink(&sink);
}

TEST(LogDeathTest, FatalEntryReachesSinksFirst) {
  class MarkerSink : public absl::LogSink {
    void Send(const absl::LogEntry& entry) override {
      if (entry.log_severity() == absl::LogSeverity::kFatal) fprintf(stderr, "SINK SAW FATAL\n");
    }
  };
  EXPECT_DEATH(
      {
        static MarkerSink sink;
        absl::AddLogSink(&sink);
        LOG(FATAL) << "bye";
      },
      "SINK SAW FATAL");
}

}  // namespace
