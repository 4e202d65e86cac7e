// Number texts against printf's fixed notation, and the lower-case copy.
#include "dataproc/src/utils/text_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using dataproc::format_fixed;
using dataproc::format_trimmed;

std::string printfFixed(float v, int n) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", n, double(v));
  return buf;
}

TEST(TextFormatTest, Examples) {
  struct Case {
    float value;
    int decimals;
    const char* fixed;
    const char* trimmed;
  };
  const std::vector<Case> cases = {
      {0, 0, "0", "0"},        {3.5f, 1, "3.5", "3.5"},     {3.04f, 1, "3", "3"},
      {-0.001f, 2, "-0", "0"}, {12.5f, 2, "12.50", "12.5"}, {12, 2, "12", "12"},
      {100, 0, "100", "100"},  {2.25f, 3, "2.250", "2.25"}, {-7.5f, 0, "-8", "-8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_fixed(c.value, c.decimals), c.fixed) << c.value << " " << c.decimals;
    EXPECT_EQ(format_trimmed(c.value, c.decimals), c.trimmed) << c.value << " " << c.decimals;
  }
}

TEST(TextFormatTest, RandomValuesAgreeWithPrintf) {
  std::mt19937 rng(8207);
  std::uniform_real_distribution<float> dist(-5000, 5000);
  for (int i = 0; i < 5000; ++i) {
    const float v = i % 3 ? dist(rng) : std::round(dist(rng));
    const int n = int(rng() % 5);
    std::string want = printfFixed(v, n);
    if (n > 0 && want.substr(want.find('.') + 1) == std::string(size_t(n), '0')) want.resize(want.find('.'));
    EXPECT_EQ(format_fixed(v, n), want) << v << " " << n;

    std::string trimmed = printfFixed(v, n);
    if (trimmed.find('.') != std::string::npos) {
      trimmed.erase(trimmed.find_last_not_of('0') + 1);
      if (trimmed.back() == '.') trimmed.pop_back();
    }
    if (trimmed == "-0") trimmed = "0";
    EXPECT_EQ(format_trimmed(v, n), trimmed) << v << " " << n;
  }
}

TEST(TextFormatTest, LowerCaseCopy) {
  EXPECT_EQ(dataproc::to_lower_copy("AbC-09_\xC4z"), "abc-09_\xC4z");
  EXPECT_EQ(dataproc::to_lower_copy(""), "");
}

}  // namespace
