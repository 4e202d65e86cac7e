#include <gtest/gtest.h>

#include "vexa/src/core/text_blob.h"
#include "vexa/src/core/utf.h"

namespace vexa {
namespace {

// Glyph i + 1 for the letters a..z, advance (glyph * size / 10), a 1-unit square per glyph.
class LettersTypeface : public Typeface {
 public:
  uint16_t getGlyphID(int32_t unichar) const override {
    return unichar >= 'a' && unichar <= 'z' ? static_cast<uint16_t>(unichar - 'a' + 1) : 0;
  }
  float getAdvance(uint16_t glyph, float size, bool) const override { return glyph * size / 10.0f; }
  Rect getBounds(uint16_t, float) const override { return Rect::MakeLTRB(0, -1, 1, 0); }
};

Font testFont() { return Font(std::make_shared<LettersTypeface>(), 10); }

TEST(UTFTest, DecodesAndRejects) {
  struct Case {
    std::string bytes;
    int32_t expected;
    size_t consumed;
  };
  const Case cases[] = {
      {"a", 'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC0\xAF", -1, 1},          // overlong
      {"\xED\xA0\x80", -1, 1},      // surrogate
      {"\xE2\x82", -1, 1},          // truncated
      {"\x80", -1, 1},              // stray continuation
      {"\xF4\x90\x80\x80", -1, 1},  // beyond U+10FFFF
  };
  for (const auto& c : cases) {
    const char* cursor = c.bytes.data();
    EXPECT_EQ(UTF::NextUTF8(&cursor, c.bytes.data() + c.bytes.size()), c.expected) << c.bytes;
    EXPECT_EQ(static_cast<size_t>(cursor - c.bytes.data()), c.consumed);
  }
}

TEST(TextBlobTest, MakeFromText) {
  Font font = testFont();
  EXPECT_EQ(TextBlob::MakeFrom("", font), nullptr);
  EXPECT_EQ(TextBlob::MakeFrom("123", font), nullptr);
  EXPECT_EQ(TextBlob::MakeFrom("abc", Font()), nullptr);

  auto blob = TextBlob::MakeFrom("ab", font);
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(blob->runCount(), 1u);
  EXPECT_EQ(blob->runs()[0].positioning, GlyphPositioning::Default);
  GlyphRunIterator it(blob.get());
  ASSERT_FALSE(it.done());
  ASSERT_EQ(it.run().glyphCount, 2u);
  EXPECT_EQ(it.run().positioning, GlyphPositioning::Horizontal);
  EXPECT_EQ(it.run().positions[0], 0.0f);
  EXPECT_EQ(it.run().positions[1], 1.0f);  // advance of 'a' (glyph 1) at size 10
  it.next();
  EXPECT_TRUE(it.done());

  auto gap = TextBlob::MakeFrom("a1c", font);
  ASSERT_NE(gap, nullptr);
  const TextRun& run = gap->runs()[0];
  EXPECT_EQ(run.positioning, GlyphPositioning::Horizontal);
  ASSERT_EQ(run.glyphCount, 2u);
  EXPECT_EQ(run.positions[0], 0.0f);
  EXPECT_EQ(run.positions[1], 1.0f + 5.0f);
  EXPECT_EQ(gap->getBounds(), Rect::MakeLTRB(0, -1, 7, 0));
}

TEST(TextBlobTest, MakeFromGlyphsAndIterateRuns) {
  Font font = testFont();
  const uint16_t glyphs[2] = {3, 4};
  const Point positions[2] = {{1, 2}, {3, 4}};
  EXPECT_EQ(TextBlob::MakeFrom(glyphs, positions, 0, font), nullptr);
  auto blob = TextBlob::MakeFrom(glyphs, positions, 2, font);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->runs()[0].positioning, GlyphPositioning::Point);
  EXPECT_EQ(blob->runs()[0].positions[3], 4.0f);

  TextBlobBuilder builder;
  EXPECT_EQ(builder.build(), nullptr);
  for (int r = 0; r < 3; ++r) {
    auto buffer = builder.allocRun(font, 1, 10.0f * r, 0);
    buffer.glyphs[0] = 1;
  }
  EXPECT_EQ(builder.allocRun(font, 0, 0, 0).glyphs, nullptr);
  builder.setBounds(Rect::MakeLTRB(0, 0, 5, 5));
  auto three = builder.build();
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->getBounds(), Rect::MakeLTRB(0, 0, 5, 5));
  int visited = 0;
  GlyphRunIterator it(three.get());
  for (; !it.done(); it.next()) {
    EXPECT_EQ(it.run().positions[0], 10.0f * visited);
    ++visited;
  }
  EXPECT_EQ(visited, 3);
  EXPECT_EQ(builder.build(), nullptr);
}

}  // namespace
}  // namespace vexa
