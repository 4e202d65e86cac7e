#include "platform/cef/src/cef_main.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/cef/src/cef_logging.h"

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CefLoggingTest, LinesBelowTheMinimumSeverityAreDropped) {
  std::string path =
      (std::filesystem::temp_directory_path() / ("cef-log-" + std::to_string(::getpid()) + ".log")).string();
  ASSERT_TRUE(cef::setLogDestination(path, LOGSEVERITY_WARNING));
  LOG(INFO) << "quiet " << 1;
  const int loudLine = __LINE__ + 1;
  LOG(WARNING) << "loud " << 2;
  LOG(ERROR) << "louder";
  cef::resetLogDestination();
  std::string text = readAll(path);
  std::filesystem::remove(path);
  EXPECT_EQ(text.find("quiet"), std::string::npos);
  EXPECT_NE(text.find(":WARNING:cef_main_test.cpp(" + std::to_string(loudLine) + ")] loud 2\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(":ERROR:cef_main_test.cpp("), std::string::npos) << text;
  EXPECT_FALSE(cef::setLogDestination("/nonexistent-dir/x.log", LOGSEVERITY_DEFAULT));
  EXPECT_TRUE(cef::shouldLog(LOGSEVERITY_INFO));
  EXPECT_FALSE(cef::shouldLog(LOGSEVERITY_VERBOSE));
  cef::resetLogDestination();
}

TEST(CefLoggingDeathTest, FatalEndsTheProcessAfterItsLine) {
  EXPECT_DEATH({ LOG(FATAL) << "cannot go on"; }, "FATAL:cef_main_test.cpp\\([0-9]+\\)\\] cannot go on");
}

TEST(CefSchemeRegistrarTest, CustomSchemesRegisterOnceAndNeverShadowBuiltIns) {
  cef::clearCustomSchemes();
  CefSchemeRegistrar registrar;
  struct Case {
    const char* name;
    bool added;
  };
  const Case cases[] = {{"Velquin", true}, {"velquin", false}, {"", false},
                        {"https", false},  {"data", false},    {"other", true}};
  for (const Case& c : cases) {
    EXPECT_EQ(registrar.AddCustomScheme(c.name, CEF_SCHEME_OPTION_STANDARD), c.added) << c.name;
  }
  EXPECT_EQ(cef::customSchemeOptions("VELQUIN"), CEF_SCHEME_OPTION_STANDARD);
  EXPECT_EQ(cef::customSchemeOptions("https"), -1);
  cef::clearCustomSchemes();
  EXPECT_EQ(cef::customSchemeOptions("velquin"), -1);
}

TEST(CefMainTest, ProcessRoleComesFromTheTypeSwitch) {
  struct Case {
    std::vector<std::string> argv;
    std::string role;
  };
  const Case cases[] = {
      {{"prog"}, "browser"},     {{"prog", "--type=renderer", "--lang=de"}, "renderer"},
      {{"prog", "--type="}, ""}, {{"prog", "--", "--type=renderer"}, "browser"},
      {{}, "browser"},
  };
  for (const Case& c : cases) EXPECT_EQ(cef::processTypeOf(c.argv), c.role);
  std::vector<std::string> self = cef::processArguments();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(std::filesystem::path(self[0]).filename(),
            std::filesystem::read_symlink("/proc/self/exe").filename());
}

}  // namespace
