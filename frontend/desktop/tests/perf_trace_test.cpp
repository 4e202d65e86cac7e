#include "frontend/desktop/src/perf/perf_trace.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "foundation/src/perf_event.h"
#include "frontend/desktop/src/app/app_hosts.h"
#include "frontend/desktop/src/app/native_access_policy.h"
#include "nlohmann/json.hpp"

namespace tovra {
namespace {

namespace fs = std::filesystem;

TEST(PerfTrace, JsonEscapeWritesValidStrings) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"a\"b", "a\\\"b"},
      {"back\\slash", "back\\\\slash"},
      {"l\nr\rt\t", "l\\nr\\rt\\t"},
      {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
      {std::string("z\0z", 3), "z\\u0000z"},
      {"\xC3\xA9", "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jsonEscape(c.in), c.out);
    EXPECT_EQ(nlohmann::json::parse("\"" + jsonEscape(c.in) + "\"").get<std::string>(), c.in);
  }
}

TEST(PerfTrace, NameTables) {
  EXPECT_EQ(traceEventName(50), "render_frame");
  EXPECT_EQ(traceEventName(5), "unknown");
  EXPECT_EQ(metricName(5), "unknown");
  EXPECT_EQ(metricName(60), "collab_unconfirmed_count");
  EXPECT_EQ(namedEventName(101), "auto_layout_child_position");
  EXPECT_EQ(namedEventName(17), "unknown");
  EXPECT_EQ(namedEventName(9), "unknown");
  EXPECT_EQ(foundation::perfCategoryName((1ull << 2) | (1ull << 3)), "layout");
  EXPECT_EQ(foundation::perfCategoryName(1ull << 57), "audit");
  EXPECT_EQ(foundation::perfCategoryName(~0ull), "all");
}

// The trace is process-wide and opens once, so each scenario runs in a child process.
std::vector<nlohmann::json> runTraced(const fs::path& dir, const std::function<void()>& body,
                                      std::string& file) {
  pid_t child = fork();
  if (child == 0) {
    PerfTrace::instance().start(dir.string(), "renderer");
    PerfTrace::instance().start((dir / "second").string(), "browser");  // ignored
    body();
    PerfTrace::instance().close();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  file = (dir / ("perf-trace-renderer-" + std::to_string(child) + ".jsonl")).string();
  std::vector<nlohmann::json> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

TEST(PerfTrace, RecordsInTheTraceFile) {
  fs::path dir = fs::temp_directory_path() / ("perftrace-" + std::to_string(getpid()));
  std::string file;
  auto lines = runTraced(
      dir,
      [] {
        auto& t = PerfTrace::instance();
        t.record("plain");
        t.recordAt("timed", std::string_view("{\"k\":1}"), 2.5, 40, 1234);
        t.recordSession("42", "https://x.localhost/file/42?\"q\"\n", "1.0");
        t.sampleProcessStatsAt(10'000'000, 0, 0);                // first sample: no record
        t.sampleProcessStatsAt(10'500'000, 1 << 20, 5'000'000);  // under a second later: nothing
        t.sampleProcessStatsAt(11'000'000, 3 << 20, 5'000'000);  // 0.5 s CPU in 1 s
        for (int i = 1; i <= 300; ++i) perfNoteCanvasFrameAt(static_cast<uint64_t>(i) * 1000);
        auto snap = nlohmann::json::parse(perfMemorySnapshot());
        auto times = snap["canvasTimesUs"];
        if (times.size() != 256 || times[0] != 257000 || times[43] != 300000 || snap["canvasCount"] != 300)
          ADD_FAILURE() << snap.dump();
        if (!snap["gpuBytes"].is_null()) ADD_FAILURE();
        // While tracing, the benchmark page is trusted even by a policy that trusts nothing else.
        auto none = NativeAccessPolicy::create("https://elsewhere.localhost/", "https://x.localhost");
        if (!none.isDocumentInScope("data:text/html,quillmark-scene", true)) ADD_FAILURE();
        if (none.isDocumentInScope("data:text/html,quillmark", true)) ADD_FAILURE();
        if (none.isDocumentInScope("data:text/html,quillmark-scene", false)) ADD_FAILURE();
        perfMeasureStart();
        perfMeasureEnd();
      },
      file);
  ASSERT_EQ(lines.size(), 6u) << file;
  EXPECT_EQ(lines[0]["name"], "plain");
  EXPECT_EQ(lines[0]["role"], "renderer");
  EXPECT_TRUE(lines[0]["attrs"].is_object() && lines[0]["attrs"].empty());
  EXPECT_EQ(lines[1]["ts_us"], 1234);
  EXPECT_EQ(lines[1]["duration_us"], 40);
  EXPECT_DOUBLE_EQ(lines[1]["value"].get<double>(), 2.5);
  EXPECT_EQ(lines[1]["attrs"]["k"], 1);
  EXPECT_EQ(lines[2]["attrs"]["url"], "https://x.localhost/file/42?\"q\"\n");
  EXPECT_EQ(lines[2]["attrs"]["file_id"], "42");
  EXPECT_EQ(lines[3]["name"], "proc_stats");
  EXPECT_DOUBLE_EQ(lines[3]["attrs"]["cpu_pct"].get<double>(), 50.0);
  EXPECT_DOUBLE_EQ(lines[3]["attrs"]["rss_mb"].get<double>(), 3.0);
  EXPECT_EQ(lines[4]["name"], "measure_start");
  EXPECT_EQ(lines[5]["name"], "measure_end");
  EXPECT_EQ(lines[5]["attrs"]["samples"], 0);
  EXPECT_FALSE(fs::exists(dir / "second"));
  fs::remove_all(dir);
}

TEST(PerfTrace, NothingWithoutATrace) {
  perfNoteCanvasFrameAt(5);
  auto snap = nlohmann::json::parse(perfMemorySnapshot());
  EXPECT_EQ(snap["canvasCount"], 0);
  EXPECT_TRUE(snap["canvasTimesUs"].empty());
  EXPECT_GT(snap["residentBytes"].get<int64_t>(), 0);
  EXPECT_FALSE(PerfTrace::instance().isRecording());
  PerfTrace::instance().start("", "browser");
  EXPECT_FALSE(PerfTrace::instance().isRecording());
}

}  // namespace
}  // namespace tovra
