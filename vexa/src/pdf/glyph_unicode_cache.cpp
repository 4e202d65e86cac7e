#include "vexa/src/pdf/glyph_unicode_cache.h"

#include "vexa/src/core/font.h"
#include "vexa/src/text/typeface.h"

namespace vexa {

const std::vector<uint32_t>& GlyphUnicodeCache::tableFor(const Typeface& typeface) {
  auto [entry, inserted] = tables_.try_emplace(typeface.uniqueID());
  if (inserted) entry->second = typeface.getGlyphTable();
  return entry->second;
}

std::vector<uint32_t> GlyphUnicodeCache::glyphsToUnicode(const Font& font,
                                                         const std::vector<uint16_t>& glyphIDs) {
  const auto& typeface = font.getTypeface();
  if (typeface == nullptr) return {};
  std::vector<uint32_t> result(glyphIDs.size(), 0);
  const auto& table = tableFor(*typeface);
  for (size_t i = 0; i < glyphIDs.size(); ++i) {
    if (glyphIDs[i] < table.size()) result[i] = table[glyphIDs[i]];
  }
  return result;
}

}  // namespace vexa
