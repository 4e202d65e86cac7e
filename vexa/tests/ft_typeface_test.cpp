#include "vexa/src/text/ft_typeface.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "vexa/src/core/data.h"
#include "vexa/src/core/stream.h"
#include "vexa/src/text/scaler_context.h"

// Expected values below were read from the fonts with fontTools (ttx tables and glyph order).

namespace vexa {
namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kNotoCJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
const std::string kFixtures = std::string(TOVRA_TEST_DIR) + "/data/fonts/";

std::vector<char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

constexpr uint32_t Tag(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint8_t(d);
}

TEST(FTTypefaceTest, RejectsMissingSources) {
  EXPECT_EQ(Typeface::MakeFromPath(""), nullptr);
  EXPECT_EQ(Typeface::MakeFromPath("/no/such/font.ttf"), nullptr);
  const char garbage[] = "this is not a font at all, just some bytes";
  EXPECT_EQ(Typeface::MakeFromBytes(garbage, 0), nullptr);
  EXPECT_EQ(Typeface::MakeFromBytes(nullptr, 10), nullptr);
  EXPECT_EQ(Typeface::MakeFromBytes(garbage, sizeof(garbage)), nullptr);
  EXPECT_EQ(FTTypeface::Make(FTFontData{}), nullptr);
}

TEST(FTTypefaceTest, AnswersFaceQueriesLikeFontTools) {
  auto typeface = Typeface::MakeFromPath(kDejaVuSans);
  ASSERT_NE(typeface, nullptr);
  EXPECT_EQ(typeface->fontFamily(), "DejaVu Sans");
  EXPECT_EQ(typeface->fontStyle(), "Book");
  EXPECT_EQ(typeface->glyphsCount(), 6253);
  EXPECT_EQ(typeface->unitsPerEm(), 2048);
  EXPECT_TRUE(typeface->hasOutlines());
  EXPECT_FALSE(typeface->hasColor());
  EXPECT_FALSE(typeface->isCustom());
  EXPECT_EQ(typeface->getGlyphID('A'), 36);
  EXPECT_EQ(typeface->getGlyphID('x'), 91);
  EXPECT_EQ(typeface->getGlyphID(0x10FFFF), 0);
  EXPECT_NE(typeface->uniqueID(), 0u);

  auto head = typeface->copyTableData(Tag('h', 'e', 'a', 'd'));
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->size(), 54u);
  EXPECT_EQ(typeface->copyTableData(Tag('C', 'O', 'L', 'R')), nullptr);

  auto info = typeface->getExportInfo();
  EXPECT_EQ(info.postScriptName, "DejaVuSans");
  EXPECT_EQ(info.fontType, FontType::TrueType);
  EXPECT_EQ(info.flags, 0u);  // 00 01 00 00 at the start of the file: standard container
  EXPECT_EQ(info.styleFlags, 0u);

  auto stream = typeface->openStream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->size(), ReadFile(kDejaVuSans).size());
}

TEST(FTTypefaceTest, BytesAreCopiedAndExportInfoSeesTheContainer) {
  std::vector<char> bytes = ReadFile(kFixtures + "fixture.ttf");
  ASSERT_FALSE(bytes.empty());
  auto typeface = Typeface::MakeFromBytes(bytes.data(), bytes.size());
  std::fill(bytes.begin(), bytes.end(), 0);
  ASSERT_NE(typeface, nullptr);
  EXPECT_EQ(typeface->fontFamily(), "Tovra Fixture");
  EXPECT_EQ(typeface->getGlyphID('A'), 2);
  EXPECT_EQ(typeface->getExportInfo().flags & TypefaceExportInfo::kNonStandardContainerFlag, 0u);

  // A WOFF file opens through FreeType as TrueType, but it is no plain sfnt container.
  auto woff = Typeface::MakeFromPath(kFixtures + "fixture.woff");
  ASSERT_NE(woff, nullptr);
  auto info = woff->getExportInfo();
  EXPECT_EQ(info.fontType, FontType::TrueType);
  EXPECT_NE(info.flags & TypefaceExportInfo::kNonStandardContainerFlag, 0u);
}

TEST(FTTypefaceTest, OpensTheRequestedFaceOfACollection) {
  struct Case {
    int index;
    const char* family;
  };
  for (const Case& c :
       {Case{0, "Noto Sans CJK JP"}, Case{1, "Noto Sans CJK KR"}, Case{5, "Noto Sans Mono CJK JP"}}) {
    auto typeface = Typeface::MakeFromPath(kNotoCJK, c.index);
    ASSERT_NE(typeface, nullptr) << c.index;
    EXPECT_EQ(typeface->fontFamily(), c.family);
    EXPECT_EQ(typeface->unitsPerEm(), 1000);
    EXPECT_EQ(typeface->getExportInfo().fontType, FontType::CFF);
    EXPECT_EQ(typeface->getExportInfo().flags & TypefaceExportInfo::kNonStandardContainerFlag, 0u);
  }
  EXPECT_EQ(Typeface::MakeFromPath(kNotoCJK, 99), nullptr);
}

TEST(FTTypefaceTest, SymbolFontMapsThroughTheSymbolEncoding) {
  auto typeface = Typeface::MakeFromPath(kFixtures + "symbol.ttf");
  ASSERT_NE(typeface, nullptr);
  EXPECT_EQ(typeface->getGlyphID(0xF041), 2);
  EXPECT_EQ(typeface->getGlyphID(0xF042), 3);
}

TEST(FTTypefaceTest, GlyphToUnicodeKeepsTheFirstCodePoint) {
  auto typeface = Typeface::MakeFromPath(kFixtures + "fixture.ttf");
  ASSERT_NE(typeface, nullptr);
  // B (glyph 3) is mapped from both U+0042 and U+0043.
  EXPECT_EQ(typeface->getGlyphToUnicodeMap(), (std::vector<uint32_t>{0, 0x20, 0x41, 0x42}));
}

TEST(FTTypefaceTest, EmBoundsComeFromTheMetricsBox) {
  auto typeface = Typeface::MakeFromPath(kDejaVuSans);
  ASSERT_NE(typeface, nullptr);
  // head: xMin -2090, yMin -948, xMax 3673, yMax 2524 over 2048 units per em.
  Rect bounds = typeface->getBounds();
  EXPECT_NEAR(bounds.left, -2090 / 2048.0f, 1e-4);
  EXPECT_NEAR(bounds.top, -2524 / 2048.0f, 1e-4);
  EXPECT_NEAR(bounds.right, 3673 / 2048.0f, 1e-4);
  EXPECT_NEAR(bounds.bottom, 948 / 2048.0f, 1e-4);
}

TEST(FTTypefaceTest, ScalerContextsAreSharedWhileHeld) {
  auto typeface = Typeface::MakeFromPath(kDejaVuSans);
  ASSERT_NE(typeface, nullptr);
  auto a = typeface->getScalerContext(12);
  auto b = typeface->getScalerContext(12);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, typeface->getScalerContext(13));
  std::weak_ptr<ScalerContext> weak = a;
  a.reset();
  b.reset();
  EXPECT_TRUE(weak.expired());
  auto negative = typeface->getScalerContext(-1);
  EXPECT_EQ(negative->getTypeface(), nullptr);
  EXPECT_EQ(negative->getSize(), 0);
  EXPECT_EQ(negative, ScalerContext::MakeEmpty(0));
  auto empty12 = ScalerContext::MakeEmpty(12);
  EXPECT_EQ(empty12->getSize(), 12);
  EXPECT_EQ(empty12->getFontMetrics().ascent, 0);
}

}  // namespace
}  // namespace vexa

namespace vexa {
namespace {

TEST(FTTypefaceThreadsTest, ContextsAndMetricsAreSharedAcrossThreads) {
  auto typeface = Typeface::MakeFromPath(kDejaVuSans);
  ASSERT_NE(typeface, nullptr);
  auto held = typeface->getScalerContext(12);
  std::vector<std::thread> threads;
  std::vector<float> ascents(8);
  std::vector<float> advances(8);
  std::vector<bool> shared(8);
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      auto context = typeface->getScalerContext(12);
      shared[i] = context == held;
      ascents[i] = context->getFontMetrics().ascent;
      advances[i] = typeface->getScalerContext(static_cast<float>(10 + i))->getAdvance(36, false);
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(shared[i]);
    EXPECT_EQ(ascents[i], held->getFontMetrics().ascent);
    EXPECT_EQ(advances[i], typeface->getScalerContext(static_cast<float>(10 + i))->getAdvance(36, false));
  }
}

// Concurrent first callers wait for one computation of the glyph table and all see it.
TEST(FTTypefaceThreadsTest, GlyphTableIsComputedOnce) {
  auto typeface = Typeface::MakeFromPath(kFixtures + "fixture.ttf");
  ASSERT_NE(typeface, nullptr);
  std::vector<const std::vector<uint32_t>*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] { seen[i] = &typeface->getGlyphTable(); });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  for (auto* table : seen) {
    EXPECT_EQ(table, seen[0]);
  }
  EXPECT_EQ(*seen[0], (std::vector<uint32_t>{0, 0x20, 0x41, 0x42}));
}

}  // namespace
}  // namespace vexa
