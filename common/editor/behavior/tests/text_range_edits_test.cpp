// Range edits of a text content's grapheme runs: clamping, the style new runs take, the flat text
// and the changed flag, grapheme splitting of joined emoji, and the common end of a text task.
#include "behavior/src/text/text_range_edits.h"

#include <gtest/gtest.h>

namespace text {
namespace {

struct Content {
  TextStylePtr base = std::make_shared<TextStyle>(TextStyle{"default"});
  TextContent content{base};
  std::vector<TextStylePtr> styles;
  // One run per letter, each with its own style named after it.
  explicit Content(const std::string& letters) {
    for (char c : letters) {
      styles.push_back(std::make_shared<TextStyle>(TextStyle{std::string(1, c)}));
      content.writableRuns().push_back(
          std::make_shared<TextRun>(TextRun{std::u16string(1, c), styles.back()}));
    }
    std::u16string flat(letters.begin(), letters.end());
    content.setText(flat);
  }
  std::string styleNames() const {
    std::string out;
    for (const auto& run : content.runs()) out += run->style->name;
    return out;
  }
};

TEST(TextRangeEdits, ReplaceTable) {
  struct Case {
    const char* what;
    TextRange range;
    const char* text;
    const char16_t* flat;
    TextRange result;
    const char* styles;
  };
  const Case cases[] = {
      {"insert inside takes the run before", {2, 0, true}, "x", u"abxc", {2, 1, true}, "abbc"},
      {"insert at 0 takes the first run", {0, 0, true}, "xy", u"xyabc", {0, 2, true}, "aaabc"},
      {"replace takes the run at the start", {1, 1, true}, "x", u"axc", {1, 1, true}, "abc"},
      {"start past the end appends", {10, 3, true}, "x", u"abcx", {3, 1, true}, "abcc"},
      {"length past the end is clamped", {1, 100, true}, "", u"a", {1, 0, true}, "a"},
      {"huge length does not wrap", {2, UINT64_MAX, true}, "z", u"abz", {2, 1, true}, "abc"},
      {"empty text removes", {0, 2, true}, "", u"c", {0, 0, true}, "c"},
  };
  for (const Case& c : cases) {
    Content f("abc");
    TextRange result = replaceTextRange(f.content, c.text, c.range, nullptr);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(f.content.text(), std::u16string(c.flat)) << c.what;
    EXPECT_EQ(f.styleNames(), c.styles) << c.what;
    EXPECT_TRUE(f.content.changed()) << c.what;
  }
  // A given style wins; an empty content takes its default style.
  Content f("ab");
  auto bold = std::make_shared<TextStyle>(TextStyle{"B"});
  replaceTextRange(f.content, "x", {1, 0, true}, bold);
  EXPECT_EQ(f.styleNames(), "aBb");
  Content empty("");
  replaceTextRange(empty.content, "q", {0, 0, true}, nullptr);
  EXPECT_EQ(empty.styleNames(), "default");
}

TEST(TextRangeEdits, DeleteAnswersTheClampedRange) {
  Content f("abc");
  EXPECT_EQ(deleteTextRange(f.content, {0, 2, true}), (TextRange{0, 2, true}));
  EXPECT_EQ(f.content.text(), u"c");
  Content g("abc");
  EXPECT_EQ(deleteTextRange(g.content, {2, 9, true}), (TextRange{2, 1, true}));
  EXPECT_EQ(deleteTextRange(g.content, {7, 1, true}), (TextRange{2, 0, true}));
  EXPECT_EQ(g.content.text(), u"ab");
}

TEST(TextRangeEdits, GraphemeRuns) {
  // Family (man ZWJ woman ZWJ girl), a heart with VS16, a plain letter, and a lone ZWJ at the end.
  const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  const std::string heart = "\xE2\x9D\xA4\xEF\xB8\x8F";
  Content f("");
  TextRange r = replaceTextRange(f.content, family + heart + "a\xE2\x80\x8D", {0, 0, true}, nullptr);
  EXPECT_EQ(r, (TextRange{0, 3, true}));
  ASSERT_EQ(f.content.runs().size(), 3u);
  EXPECT_EQ(f.content.runs()[0]->units.size(), 8u);  // three surrogate pairs and two joiners
  EXPECT_EQ(f.content.runs()[1]->units, u"\u2764\uFE0F");
  EXPECT_EQ(f.content.runs()[2]->units, u"a\u200D");
}

TEST(TextRangeEdits, FinishRunsTheStepsInOrder) {
  struct Steps : TextEditSteps {
    std::vector<std::string> log;
    void edit(const dataproc::NodeList&, const dataproc::NodeList&, bool flag) override {
      log.push_back(flag ? "edit+" : "edit");
    }
    void finish(const dataproc::NodeList&, bool flag) override { log.push_back(flag ? "finish+" : "finish"); }
  };
  Steps none;
  int callbacks = 0;
  finishTextEdit(
      none, {}, {}, [&] { ++callbacks; }, true);
  EXPECT_EQ(none.log, std::vector<std::string>{"edit+"});
  EXPECT_EQ(callbacks, 0);
  Steps some;
  auto node = std::make_shared<entity::BaseNodeMixin>(std::make_shared<entity::SharedProperty>());
  finishTextEdit(
      some, {node}, {node},
      [&] {
        ++callbacks;
        some.log.push_back("callback");
      },
      false);
  EXPECT_EQ(some.log, (std::vector<std::string>{"edit", "callback", "finish"}));
  EXPECT_EQ(callbacks, 1);
}

}  // namespace
}  // namespace text
