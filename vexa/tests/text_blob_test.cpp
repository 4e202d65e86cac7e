#include "vexa/src/core/text_blob.h"

#include <gtest/gtest.h>

#include <vector>

#include "vexa/src/core/utf.h"
#include "vexa/tests/letters_typeface.h"

namespace vexa {
namespace {

Font testFont() {
  return Font(LettersTypeface::Make(), 10);
}

TEST(UTFTest, DecodesAndRejects) {
  struct Case {
    std::string bytes;
    int32_t expected;
    size_t consumed;  // a malformed sequence moves the cursor to the end
  };
  const Case cases[] = {
      {"A", 0x41, 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {std::string("\xC0\x80z", 3), -1, 3},  // C0 and C1 never lead
      {"\x80z", -1, 2},                      // stray continuation
      {"\xF5\x80\x80\x80", -1, 4},
      {"\xE2\x82", -1, 2},                      // truncated
      {"\xE2\x28\xAC", -1, 3},                  // bad continuation
      {std::string("\xE0\x80\x80", 3), -1, 3},  // overlong three-byte form
      {"\xF0\x8F\xBF\xBF", -1, 4},              // overlong four-byte form
      {"\xED\xA0\x80", -1, 3},                  // encoded surrogate
      {"\xED\x9F\xBF", 0xD7FF, 3},              // last code point before the surrogates
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},        // last code point
      {"\xF4\x90\x80\x80", -1, 4},              // beyond U+10FFFF from an F4 lead
  };
  for (const auto& c : cases) {
    const char* cursor = c.bytes.data();
    EXPECT_EQ(UTF::NextUTF8(&cursor, c.bytes.data() + c.bytes.size()), c.expected) << c.bytes;
    EXPECT_EQ(static_cast<size_t>(cursor - c.bytes.data()), c.consumed) << c.bytes;
  }
  const char text[] = "a";
  const char* cursor = text;
  EXPECT_EQ(UTF::NextUTF8(nullptr, text + 1), -1);
  EXPECT_EQ(UTF::NextUTF8(&cursor, nullptr), -1);
  EXPECT_EQ(cursor, text);
  const char* exhausted = text + 1;
  EXPECT_EQ(UTF::NextUTF8(&exhausted, text + 1), -1);
  EXPECT_EQ(exhausted, text + 1);
}

TEST(TextBlobTest, MakeFromText) {
  Font font = testFont();
  EXPECT_EQ(TextBlob::MakeFrom("", font), nullptr);
  EXPECT_EQ(TextBlob::MakeFrom("123", font), nullptr);
  EXPECT_EQ(TextBlob::MakeFrom("abc", Font()), nullptr);

  auto blob = TextBlob::MakeFrom("ab", font);
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(blob->runCount(), 1u);
  EXPECT_EQ(blob->firstRun()->positioning(), GlyphPositioning::Default);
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
  const RunRecord* run = gap->firstRun();
  EXPECT_EQ(run->positioning(), GlyphPositioning::Horizontal);
  ASSERT_EQ(run->glyphCount(), 2u);
  EXPECT_EQ(run->positionBuffer()[0], 0.0f);
  EXPECT_EQ(run->positionBuffer()[1], 1.0f + 5.0f);
  EXPECT_EQ(gap->getBounds(), Rect::MakeLTRB(0, -1, 7, 0));
}

TEST(TextBlobTest, MakeFromGlyphsAndIterateRuns) {
  Font font = testFont();
  const uint16_t glyphs[2] = {3, 4};
  const Point positions[2] = {{1, 2}, {3, 4}};
  EXPECT_EQ(TextBlob::MakeFrom(glyphs, positions, 0, font), nullptr);
  auto blob = TextBlob::MakeFrom(glyphs, positions, 2, font);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->firstRun()->positioning(), GlyphPositioning::Point);
  EXPECT_EQ(blob->firstRun()->positionBuffer()[3], 4.0f);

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

TEST(RunRecordTest, StorageSizes) {
  struct Case {
    uint32_t count;
    GlyphPositioning positioning;
    size_t bytes;
  };
  const Case cases[] = {
      {0, GlyphPositioning::Horizontal, 48},     {1, GlyphPositioning::Horizontal, 56},  // 48 + 4 + 4
      {3, GlyphPositioning::Matrix, 128},                                                // 48 + 8 + 72
      {2, GlyphPositioning::Default, 56},         // 48 + 4, rounded to 8
      {1, GlyphPositioning::RSXform, 72},         // 48 + 4 + 16, rounded to 8
      {5, static_cast<GlyphPositioning>(9), 64},  // no positions: 48 + 12, rounded to 8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunRecord::StorageSize(c.count, c.positioning), c.bytes) << c.count;
  }
  EXPECT_EQ(ScalarsPerGlyph(static_cast<GlyphPositioning>(-1)), 0u);
}

// Runs of the same font and positioning merge into one record, whose positions move when the
// 4-byte-rounded glyph area grows.
TEST(TextBlobBuilderTest, MergesMatchingRunsAndMovesPositions) {
  Font font = testFont();
  TextBlobBuilder builder;
  auto first = builder.allocRunPosH(font, 2, 5);
  first.glyphs[0] = 1;
  first.glyphs[1] = 2;
  first.positions[0] = 10;
  first.positions[1] = 20;
  auto second = builder.allocRunPosH(font, 1, 5);  // 2 -> 3 glyphs: positions move from 52 to 56
  ASSERT_EQ(second.glyphs, first.glyphs + 2);
  second.glyphs[0] = 3;
  second.positions[0] = 30;
  auto third = builder.allocRunPosH(font, 1, 5);  // 3 -> 4 glyphs: nothing moves
  third.glyphs[0] = 4;
  third.positions[0] = 40;
  auto other = builder.allocRunPosH(font, 1, 6);  // another y: a run of its own
  other.glyphs[0] = 5;
  other.positions[0] = 0;
  auto blob = builder.build();
  ASSERT_NE(blob, nullptr);
  ASSERT_EQ(blob->runCount(), 2u);
  const RunRecord* run = blob->firstRun();
  ASSERT_EQ(run->glyphCount(), 4u);
  auto* base = reinterpret_cast<const uint8_t*>(run);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(run->positionBuffer()) - base, 56);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(run->glyphBuffer()[i], i + 1);
    EXPECT_EQ(run->positionBuffer()[i], 10.0f * (i + 1));
  }
  EXPECT_FALSE(run->isLastRun());
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(run->next()) - base, 72);  // 48 + 8 + 16
  EXPECT_TRUE(run->next()->isLastRun());
  EXPECT_EQ(run->next()->offset().y, 6);

  // Default runs never merge; another font or positioning starts a new run.
  builder.allocRun(font, 1, 0, 0);
  builder.allocRun(font, 1, 0, 0);
  builder.allocRunPos(font, 1);
  builder.allocRunPos(font.makeWithSize(20), 1);
  builder.allocRunRSXform(font, 1);
  auto matrices = builder.allocRunMatrix(font, 2);
  EXPECT_NE(matrices.positions, nullptr);
  auto mixed = builder.build();
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->runCount(), 6u);
  // Count 0 gives no storage and adds no run.
  EXPECT_EQ(builder.allocRunPos(font, 0).glyphs, nullptr);
  EXPECT_EQ(builder.build(), nullptr);
}

TEST(TextBlobBuilderTest, GrowsOneBlockAndReleasesFonts) {
  auto typeface = LettersTypeface::Make();
  Font font(typeface, 10);
  long before = font.getScalerContext().use_count();
  std::shared_ptr<TextBlob> blob;
  {
    TextBlobBuilder builder;
    // Enough runs of alternating positioning to grow the block several times.
    for (int i = 0; i < 40; ++i) {
      auto buffer = i % 2 ? builder.allocRunPos(font, 3) : builder.allocRunPosH(font, 3, 0);
      for (int g = 0; g < 3; ++g) buffer.glyphs[g] = static_cast<uint16_t>(g + 1);
    }
    blob = builder.build();
    // A builder dropped with runs in it releases them too.
    builder.allocRunPos(font, 2);
  }
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->runCount(), 40u);
  EXPECT_EQ(font.getScalerContext().use_count(), before + 40);
  int runs = 0;
  for (GlyphRunIterator it(blob.get()); !it.done(); it.next()) {
    EXPECT_EQ(it.run().glyphs[2], 3);
    ++runs;
  }
  EXPECT_EQ(runs, 40);
  blob.reset();
  EXPECT_EQ(font.getScalerContext().use_count(), before);
}

// Many runs over several typefaces, with merges that grow the last run, force the block to move
// many times: every run must keep its own font, ids and positions, and every font reference must
// be released exactly once (the blob and a reused builder included).
TEST(TextBlobBuilderTest, BlockGrowthMovesRunsWithTheirFonts) {
  constexpr int kTypefaces = 5;
  constexpr int kRuns = 300;
  std::vector<Font> fonts;
  std::vector<long> before;
  for (int t = 0; t < kTypefaces; ++t) {
    fonts.emplace_back(LettersTypeface::Make(), 10.0f + t);
    before.push_back(fonts.back().getScalerContext().use_count());
  }
  auto glyphOf = [](int run, int g) { return static_cast<uint16_t>((run * 7 + g) % 26 + 1); };
  TextBlobBuilder builder;
  for (int round = 0; round < 2; ++round) {
    for (int r = 0; r < kRuns; ++r) {
      const Font& font = fonts[r % kTypefaces];
      // Two allocations with the same font and y merge into one run of 3 + 4 glyphs.
      auto first = builder.allocRunPosH(font, 3, static_cast<float>(r));
      ASSERT_NE(first.glyphs, nullptr);
      for (int g = 0; g < 3; ++g) {
        first.glyphs[g] = glyphOf(r, g);
        first.positions[g] = static_cast<float>(r * 100 + g);
      }
      auto second = builder.allocRunPosH(font, 4, static_cast<float>(r));
      ASSERT_NE(second.glyphs, nullptr);
      for (int g = 0; g < 4; ++g) {
        second.glyphs[g] = glyphOf(r, 3 + g);
        second.positions[g] = static_cast<float>(r * 100 + 3 + g);
      }
    }
    auto blob = builder.build();
    ASSERT_NE(blob, nullptr);
    ASSERT_EQ(blob->runCount(), static_cast<size_t>(kRuns));
    for (int t = 0; t < kTypefaces; ++t) {
      EXPECT_EQ(fonts[t].getScalerContext().use_count(), before[t] + kRuns / kTypefaces);
    }
    int r = 0;
    for (GlyphRunIterator it(blob.get()); !it.done(); it.next(), ++r) {
      const GlyphRun& run = it.run();
      EXPECT_TRUE(run.font == fonts[r % kTypefaces]) << r;
      EXPECT_EQ(run.y, static_cast<float>(r));
      ASSERT_EQ(run.glyphCount, 7u);
      for (int g = 0; g < 7; ++g) {
        EXPECT_EQ(run.glyphs[g], glyphOf(r, g)) << r;
        EXPECT_EQ(run.positions[g], static_cast<float>(r * 100 + g)) << r;
      }
    }
    EXPECT_EQ(r, kRuns);
    blob.reset();
    for (int t = 0; t < kTypefaces; ++t) {
      EXPECT_EQ(fonts[t].getScalerContext().use_count(), before[t]);
    }
  }
}

}  // namespace
}  // namespace vexa
