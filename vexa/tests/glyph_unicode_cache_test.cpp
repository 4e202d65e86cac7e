#include "vexa/src/pdf/glyph_unicode_cache.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vexa/src/core/font.h"
#include "vexa/src/text/typeface.h"

namespace vexa {
namespace {

// glyph id -> the lowest code point the font's best cmap maps to it, as fontTools reads it.
std::map<uint32_t, uint32_t> FontToolsGlyphToUnicode(const std::string& path, int fontNumber) {
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from fontTools.ttLib import TTFont; "
      "f = TTFont(sys.argv[1], fontNumber=int(sys.argv[2]), lazy=True); best = {}; "
      "[best.__setitem__(g, min(c, best.get(g, c))) for c, g in ((c, f.getGlyphID(n)) for c, n in "
      "f.getBestCmap().items())]; print('\\n'.join('%d %d' % kv for kv in best.items()))\" '" +
      path + "' " + std::to_string(fontNumber);
  std::map<uint32_t, uint32_t> result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  unsigned glyph = 0;
  unsigned code = 0;
  while (std::fscanf(pipe, "%u %u", &glyph, &code) == 2) result[glyph] = code;
  pclose(pipe);
  return result;
}

TEST(GlyphUnicodeCacheTest, MatchesFontToolsCmaps) {
  struct Row {
    const char* path;
    int index;
  };
  const Row rows[] = {
      {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0},
      {"/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    auto typeface = Typeface::MakeFromPath(row.path, row.index);
    ASSERT_NE(typeface, nullptr);
    const auto expected = FontToolsGlyphToUnicode(row.path, row.index);
    ASSERT_GT(expected.size(), 1000u);
    // Every glyph id of the font, and two past its end (those map to 0).
    std::vector<uint16_t> glyphs;
    const int count = typeface->glyphsCount();
    for (int id = 0; id < count + 2 && id <= 0xFFFF; ++id) glyphs.push_back(static_cast<uint16_t>(id));
    GlyphUnicodeCache cache;
    const auto codes = cache.glyphsToUnicode(Font(typeface, 12), glyphs);
    ASSERT_EQ(codes.size(), glyphs.size());
    int mismatches = 0;
    for (size_t i = 0; i < glyphs.size(); ++i) {
      const auto found = expected.find(glyphs[i]);
      const uint32_t want = found == expected.end() ? 0 : found->second;
      if (codes[i] != want && ++mismatches <= 5) {
        ADD_FAILURE() << "glyph " << glyphs[i] << ": " << codes[i] << " vs fontTools " << want;
      }
    }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(codes[static_cast<size_t>(count)], 0u);
  }
}

TEST(GlyphUnicodeCacheTest, BuildsOneTablePerTypeface) {
  auto typeface = Typeface::MakeFromPath("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  ASSERT_NE(typeface, nullptr);
  GlyphUnicodeCache cache;
  // An empty run still fills the cache for its typeface.
  EXPECT_TRUE(cache.glyphsToUnicode(Font(typeface, 10), {}).empty());
  EXPECT_EQ(cache.tableCount(), 1u);
  const auto* table = &cache.tableFor(*typeface);
  const uint16_t a = typeface->getGlyphID('A');
  EXPECT_EQ(cache.glyphsToUnicode(Font(typeface, 30), {a, a, 0}), (std::vector<uint32_t>{'A', 'A', 0}));
  EXPECT_EQ(cache.tableCount(), 1u);
  EXPECT_EQ(&cache.tableFor(*typeface), table);
  // A font without a typeface gives nothing and adds no table.
  EXPECT_TRUE(cache.glyphsToUnicode(Font(nullptr, 10), {a}).empty());
  EXPECT_EQ(cache.tableCount(), 1u);
}

}  // namespace
}  // namespace vexa
