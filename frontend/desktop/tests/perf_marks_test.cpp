// The performance marks as the page reaches them: __tovraPerf with the "enable-perf" switch, and
// the input records the trace receives.

#include "frontend/desktop/src/render_process/perf_marks.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "frontend/desktop/src/perf/perf_trace.h"
#include "frontend/desktop/src/render_process/perf_hooks.h"
#include "frontend/desktop/tests/editor_page_fixture.h"

namespace tovra::test {
namespace {

class PerfMarksTest : public EditorPageTest {
 protected:
  static void SetUpTestSuite() {
    dir = "/tmp/tovra-perf-" + std::to_string(getpid());
    CefCommandLine::GetGlobalCommandLine()->AppendSwitchWithValue("enable-perf", dir);
    // The process's first browser starts the trace; another test may have made that browser.
    PerfTrace::instance().start(dir, "renderer");
  }
  static void TearDownTestSuite() {
    const char* argv[] = {"desktop_tests"};
    CefCommandLine::GetGlobalCommandLine()->InitFromArgv(1, argv);
    PerfTrace::instance().close();
    std::filesystem::remove_all(dir);
  }
  static std::vector<nlohmann::json> lines() {
    std::vector<nlohmann::json> out;
    std::ifstream in(PerfTrace::instance().filePath());
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
    return out;
  }
  static std::string dir;
};
std::string PerfMarksTest::dir;

TEST_F(PerfMarksTest, MarksAndInputReachTheTraceFile) {
  ASSERT_TRUE(PerfTrace::instance().isRecording());
  perf_marks::flushMouseInputCount();  // what earlier tests' pages counted
  EXPECT_EQ(PerfTrace::instance().filePath(),
            dir + "/perf-trace-renderer-" + std::to_string(getpid()) + ".jsonl");
  EXPECT_EQ(eval("[__tovraPerf.mark('start'), __tovraPerf.mark('other'), __tovraPerf.mark('end')]"),
            "[true,true,true]");
  EXPECT_EQ(eval("(() => { const s = JSON.parse(__tovraPerf.mark('sample'));"
                 " return [s.residentBytes > 0, s.gpuBytes, Array.isArray(s.canvasTimesUs)]; })()"),
            "[true,null,true]");
  EXPECT_EQ(eval("page.outcome(() => __tovraPerf.mark(5))"), "threw: Invalid method arguments");
  eval(
      "(cefExtension.cefKeyboardEvent(7, 'a', 'KeyA', false, false, false, false, 1),"
      " cefExtension.cefMouseEvent(2, 1, 2, 3, 4, 5, 0, false, false, false, false),"
      " cefExtension.cefMouseEvent(2, 1, 2, 3, 4, 5, 0, false, false, false, false), 0)");
  perf_marks::flushMouseInputCount();
  // The hooks the canvas and the engine wrapper call, installed by the first browser.
  ASSERT_TRUE(perfHooks.onEvents && perfHooks.onEvent);
  perfHooks.onEvent("present", "{\"seq\":1}", 5, perfHooks.user);
  const PerfEventRecord records[] = {{"frame_draw", 7, 3}};
  perfHooks.onEvents(records, 1, perfHooks.user);
  PerfTrace::instance().close();
  std::vector<std::string> seen;
  for (const auto& line : lines())
    seen.push_back(line["name"].get<std::string>() + " " + line["attrs"].dump());
  const auto start = std::find(seen.begin(), seen.end(), "measure_start {}");
  ASSERT_EQ(seen.end() - start, 6);
  EXPECT_EQ(start[1].substr(0, 24), "measure_end {\"fps\":0.0,\"");
  EXPECT_EQ(start[2], "input_recv {\"kind\":\"key\",\"type\":7}");
  EXPECT_EQ(start[3], "input_recv {\"count\":2,\"kind\":\"mouse\"}");
  EXPECT_EQ(start[4], "present {\"seq\":1}");
  EXPECT_EQ(start[5], "frame_draw {}");
}

}  // namespace
}  // namespace tovra::test
