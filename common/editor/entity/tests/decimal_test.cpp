// Position keys: the worked examples, and random keys checked against exact fractions in Python.
#include "entity/src/position/decimal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/tests/log_capture.h"

namespace {

using entity::Decimal;

std::string mid(const std::string& a, const std::string& b) {
  return Decimal(a).middleOf(Decimal(b)).digits();
}

TEST(DecimalTest, Examples) {
  struct Case {
    const char* op;
    std::string a, b, want;
  };
  const std::vector<Case> cases = {
      {"mid", "a", "c", "b"},       {"mid", "a", "b", "aO"},      {"mid", "", "b", "A"},
      {"mid", "", "", ""},          {"mid", "a", "a", "a"},       {"mid", "a", "a!", "a O"},
      {"mid", "~", "~~", "~O"},     {"mid", "a~", "b", "a~O"},    {"mid", "a", "a  ", "a  "},
      {"mid", "a~", "b~", "bN"},    {"mid", "O", "~", "f"},       {"mid", "O", "~~", "f"},
      {"mid", " ", "O", "7"},       {"mid", " ", "!", " O"},      {"mid", "c", "a", "b"},
      {"mid", "a\x01", "ab", "a1"}, {"next", "a", "", "b"},       {"next", "~a", "", "~b"},
      {"next", "a~", "", "b "},     {"next", "~", "", "~!"},      {"next", "", "", "!"},
      {"next", "~~", "", "~~!"},    {"next", "ab~~", "", "ac  "}, {"prev", "b", "", "a"},
      {"prev", "a!", "", "a "},     {"prev", "b ", "", "a~"},     {"prev", "!", "", " ~"},
      {"prev", "  !", "", "   ~"},  {"prev", "!!", "", "! "},     {"prev", "", "", ""},
      {"prev", "   ", "", "  "},    {"prev", " ", "", ""},        {"upper", "abc", "", "~"},
      {"upper", "~~a", "", "~~~"},  {"upper", "~~", "", "~~~"},   {"upper", "", "", "~"},
  };
  for (const Case& c : cases) {
    const std::string op = c.op;
    Decimal a(c.a);
    std::string got = op == "mid"    ? mid(c.a, c.b)
                      : op == "next" ? a.next().digits()
                      : op == "prev" ? a.prev().digits()
                                     : a.upperBound().digits();
    EXPECT_EQ(got, c.want) << op << " '" << c.a << "' '" << c.b << "'";
  }
  EXPECT_EQ(Decimal("O").middleOf(Decimal("O").upperBound()).digits(), "f");
}

TEST(DecimalTest, FallbackLogsOneLine) {
  foundation::testing::LogCapture log;
  EXPECT_EQ(mid("a\x7f", "b"), "a\x7fO");
  EXPECT_EQ(log.texts(),
            std::vector<std::string>{"Decimal::middleOf invalid digit detected, using byte-level fallback. "
                                     "lhs hex: 61 7f , rhs hex: 62 , result hex: 61 7f 4f , base: 95"});
}

TEST(DecimalTest, OrderValueSemanticsAndPrinting) {
  EXPECT_TRUE(Decimal::min() < Decimal());
  EXPECT_TRUE(Decimal() < Decimal::max());
  EXPECT_TRUE(Decimal("a") < Decimal("a "));
  EXPECT_TRUE(Decimal("b") > Decimal("a~~"));
  EXPECT_TRUE(Decimal("a") >= Decimal("a"));
  Decimal moved("xy");
  Decimal to(std::move(moved));
  EXPECT_EQ(to.digits(), "xy");
  EXPECT_EQ(moved.base(), 0);
  EXPECT_TRUE(moved.digits().empty());
  std::ostringstream os;
  os << Decimal();
  EXPECT_EQ(os.str(), "O(base 95)");
  EXPECT_EQ(Decimal::hexDump("ab"), "61 62 ");
}

std::string hex(const std::string& s) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

TEST(DecimalTest, RandomKeysAgreeWithExactFractions) {
  std::mt19937 rng(17);
  std::uniform_int_distribution<int> len(0, 6), digit(0, 94), small(0, 3);
  auto randomKey = [&] {
    std::string k;
    int n = len(rng);
    for (int i = 0; i < n; ++i) {
      // Favour the edge digits, where carries and borrows happen.
      int pick = small(rng);
      k.push_back(char(' ' + (pick == 0 ? 0 : pick == 1 ? 94 : pick == 2 ? 1 : digit(rng))));
    }
    return k;
  };
  auto trimmed = [](std::string k) {
    while (!k.empty() && k.back() == ' ') k.pop_back();
    return k;
  };
  const std::string path = std::string(TOVRA_BINARY_DIR) + "/decimal_model_cases.txt";
  {
    std::ofstream out(path);
    for (int i = 0; i < 20000; ++i) {
      std::string a = trimmed(randomKey()), b = trimmed(randomKey());
      Decimal da(a), db(b);
      out << "middle\t" << hex(a) << "\t" << hex(b) << "\t" << hex(da.middleOf(db).digits()) << "\n";
      out << "next\t" << hex(a) << "\t\t" << hex(da.next().digits()) << "\n";
      if (!a.empty()) out << "prev\t" << hex(a) << "\t\t" << hex(da.prev().digits()) << "\n";
      out << "upper\t" << hex(a) << "\t\t" << hex(da.upperBound().digits()) << "\n";
      std::string spaces(size_t(small(rng)) + 1, ' ');
      out << "prev\t" << hex(spaces) << "\t\t" << hex(Decimal(spaces).prev().digits()) << "\n";
    }
  }
  const std::string cmd = "python3 " + std::string(TOVRA_SOURCE_DIR) +
                          "/common/editor/entity/tests/data/decimal_model.py " + path + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string output;
  char buf[512];
  while (fgets(buf, sizeof buf, p)) output += buf;
  EXPECT_EQ(pclose(p), 0) << output.substr(0, 2000);
  EXPECT_EQ(output, "");
}

}  // namespace
