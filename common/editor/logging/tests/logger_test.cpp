#include "logging/src/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "absl/log/globals.h"
#include "absl/log/log.h"
#include "absl/log/log_sink_registry.h"
#include "logging/src/editor_log_sink.h"
#include "logging/src/utils/rate_limiter.h"
#include "logging/src/utils/scoped_timer.h"

namespace logging {
namespace {

class RecordingReceiver : public LogReceiver {
 public:
  struct Entry {
    int severity;
    std::string text;
    LogFields fields;
  };
  void receive(int severity, const std::string_view* text, const LogFields* fields) override {
    std::lock_guard lock(mutex);
    entries.push_back({severity, std::string(*text), *fields});
  }
  void flush() override { ++flushes; }
  std::mutex mutex;
  std::vector<Entry> entries;
  int flushes = 0;
};

TEST(LoggerTest, ForwardingSinkDeliversTextAndFields) {
  Logger logger;
  auto receiver = std::make_shared<RecordingReceiver>();
  LOG(INFO) << "before any receiver";
  logger.enableForwarding();
  LOG(INFO) << "no receiver yet";  // dropped silently
  logger.setReceiver(receiver);
  int line = __LINE__ + 1;
  LOG(WARNING) << "hello " << 7;
  absl::FlushLogSinks();
  logger.disableForwarding();
  LOG(ERROR) << "after disable";

  ASSERT_EQ(receiver->entries.size(), 1u);
  const auto& e = receiver->entries[0];
  EXPECT_EQ(e.severity, 1);
  EXPECT_EQ(e.text, "hello 7");
  ASSERT_EQ(e.fields.size(), 3u);
  EXPECT_EQ(e.fields[0], (std::pair<int, std::string>{1, "logger_test.cpp"}));
  EXPECT_EQ(e.fields[1], (std::pair<int, std::string>{2, std::to_string(line)}));
  EXPECT_EQ(e.fields[2].first, 3);
  EXPECT_THAT(e.fields[2].second,
              ::testing::MatchesRegex("[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{3}"));
  EXPECT_EQ(receiver->flushes, 1);
}

TEST(LoggerTest, EnableAndDisableAreIdempotent) {
  Logger logger;
  logger.enableForwarding();
  logger.enableForwarding();  // a second registration would be fatal in the logging library
  EXPECT_TRUE(logger.isForwardingEnabled());
  logger.disableForwarding();
  logger.disableForwarding();
  logger.disableStdout();
  EXPECT_FALSE(logger.isForwardingEnabled());
  EXPECT_FALSE(logger.isStdoutEnabled());
  logger.enableStdout();
  logger.enableForwarding();
  // The destructor unregisters both; a later logger can register again.
}

TEST(LoggerTest, StdoutSinkPrintsBareTextBelowTheStderrThreshold) {
  absl::ScopedStderrThreshold threshold(absl::LogSeverityAtLeast::kError);
  Logger logger;
  logger.enableStdout();
  ::testing::internal::CaptureStdout();
  LOG(INFO) << "plain info";
  LOG(WARNING) << "plain warning";
  ::testing::internal::CaptureStderr();
  LOG(ERROR) << "an error";
  ::testing::internal::GetCapturedStderr();
  absl::FlushLogSinks();
  std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "plain info\nplain warning\n");
}

TEST(LoggerTest, LevelControls) {
  SetMinLogLevel(1);
  EXPECT_EQ(MinLogLevel(), 1);
  SetMinLogLevel(0);
  EXPECT_EQ(MinLogLevel(), 0);
  int global = SetGlobalVLogLevel(2);
  EXPECT_EQ(SetGlobalVLogLevel(global), 2);
  EXPECT_EQ(SetVLogLevel("logger_pattern_x", 4), global);
  EXPECT_EQ(SetVLogLevel("logger_pattern_x", global), 4);

  Logger logger;
  auto receiver = std::make_shared<RecordingReceiver>();
  logger.setReceiver(receiver);
  logger.enableForwarding();
  int line = __LINE__ + 2;
  SetLogBacktraceAt("logger_test.cpp", line);
  LOG(INFO) << "with trace";
  ClearLogBacktraceAt();
  ASSERT_EQ(receiver->entries.size(), 1u);
  EXPECT_NE(receiver->entries[0].text, "with trace");  // the stack trace is forwarded instead
  EXPECT_FALSE(receiver->entries[0].text.empty());
}

using LoggerDeathTest = ::testing::Test;

TEST(LoggerDeathTest, InitEnablesStdoutOnlyForExactlyOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // init runs once per process
  struct Case {
    const char* value;
    int expectedExit;
  };
  for (Case c : {Case{"1", 0}, Case{"true", 1}, Case{"11", 1}, Case{"", 1}, Case{nullptr, 1}}) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    EXPECT_EXIT(
        {
          if (c.value) {
            setenv("LOGGING_ENABLE_STDOUT", c.value, 1);
          } else {
            unsetenv("LOGGING_ENABLE_STDOUT");
          }
          Logger logger;
          logger.init();
          bool ok = absl::StderrThreshold() == absl::LogSeverityAtLeast::kError;
          Logger second;
          second.init();  // runs once per process: the second logger stays unregistered
          ok = ok && !second.isStdoutEnabled();
          std::exit(ok ? (logger.isStdoutEnabled() ? 0 : 1) : 2);
        },
        ::testing::ExitedWithCode(c.expectedExit), "");
  }
}

struct HostLine {
  int severity;
  std::string line;
};
std::vector<HostLine> gHostLines;

void recordHostLine(int severity, std::string_view line) {
  gHostLines.push_back({severity, std::string(line)});
}

TEST(EditorLogSinkTest, WritesEditorLinesIntoTheHostLog) {
  gHostLines.clear();
  AddEditorSink();
  LOG(INFO) << "before the host is set";  // dropped
  SetEditorLogHost(recordHostLine);
  AddEditorSink();
  int line = __LINE__ + 1;
  LOG(INFO) << "shown";
  LOG(WARNING) << "";
  ::testing::internal::CaptureStderr();
  LOG(ERROR).AtLocation("some/dir/unit.cpp", 12) << "kept";
  ::testing::internal::GetCapturedStderr();
  RemoveEditorSink();
  RemoveEditorSink();
  LOG(ERROR).AtLocation("x.cpp", 1) << "after removal";
  SetEditorLogHost(nullptr);

  std::string file = "logger_test.cpp:";
  ASSERT_EQ(gHostLines.size(), 3u);
  EXPECT_EQ(gHostLines[0].severity, 0);
  EXPECT_EQ(gHostLines[0].line, "[editor] " + file + std::to_string(line) + "] shown");
  EXPECT_EQ(gHostLines[1].severity, 1);
  EXPECT_EQ(gHostLines[1].line, "[editor] " + file + std::to_string(line + 1) + "] ");
  EXPECT_EQ(gHostLines[2].severity, 2);
  EXPECT_EQ(gHostLines[2].line, "[editor] unit.cpp:12] kept");
}

TEST(EditorLogSinkDeathTest, FatalGoesOutAtFatalSeverity) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        SetEditorLogHost([](int severity, std::string_view line) {
          fprintf(stderr, "HOST %d %.*s\n", severity, int(line.size()), line.data());
        });
        AddEditorSink();
        LOG(FATAL).AtLocation("dir/unit.cpp", 12) << "gone";
      },
      "HOST 3 \\[editor\\] unit.cpp:12\\] gone");
}

class CapturingSink : public absl::LogSink {
 public:
  CapturingSink() { absl::AddLogSink(this); }
  ~CapturingSink() override { absl::RemoveLogSink(this); }
  void Send(const absl::LogEntry& entry) override {
    texts.emplace_back(entry.text_message());
    lines.push_back(entry.source_line());
    severities.push_back(entry.log_severity());
  }
  std::vector<std::string> texts;
  std::vector<int> lines;
  std::vector<absl::LogSeverity> severities;
};

TEST(ScopedTimerTest, ReportsOnlyWhenSlowerThanThreshold) {
  CapturingSink sink;
  {
    ScopedTimer timer("fast step", 100.0f);
    timer.report(100.0f);  // not above the threshold
  }
  {
    ScopedTimer timer("slow step", 100.0f);
    timer.report(150.5f);
    timer.report(300.0f);  // at most one report
  }
  {
    ScopedTimer timer("SelectionControl load data", 100.0f, "[selection]");
    timer.report(150.5f);
  }
  { ScopedTimer timer("measured", 1000000.0f); }
  {
    ScopedTimer timer("real", 0.0f);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GE(timer.elapsed(), 2.0f);
  }
  ASSERT_EQ(sink.texts.size(), 3u);
  EXPECT_EQ(sink.texts[0], "slow step: 150.500000ms");
  EXPECT_EQ(sink.texts[1], "[selection] SelectionControl load data: 150.500000ms");
  EXPECT_THAT(sink.texts[2], ::testing::MatchesRegex("real: [0-9]+\\.[0-9]{6}ms"));
  EXPECT_EQ(sink.lines[0], 42);
  EXPECT_EQ(sink.severities[0], absl::LogSeverity::kWarning);
}

TEST(RateLimiterTest, RefusesWithinTheInterval) {
  RateLimiter limiter(500.0f);
  int calls = 0;
  EXPECT_FALSE(limiter.tryRun([&] { ++calls; }));  // the first interval starts at construction
  EXPECT_EQ(calls, 0);

  RateLimiter fast(20.0f);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fast.tryRun([&] { ++calls; }));
  EXPECT_FALSE(fast.tryRun([&] { ++calls; }));  // a new interval started with the accepted call
  EXPECT_EQ(calls, 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fast.tryRun([&] { ++calls; }));
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace logging
