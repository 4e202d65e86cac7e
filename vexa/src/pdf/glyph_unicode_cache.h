#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vexa {

class Font;
class Typeface;

// The code points behind glyph ids for text export, with one table per typeface copied from the
// typeface's own glyph-to-Unicode map the first time it is seen.
class GlyphUnicodeCache {
 public:
  // The typeface's table (built and kept on first use, keyed by its unique id).
  const std::vector<uint32_t>& tableFor(const Typeface& typeface);
  // One code point per glyph id (0 for ids past the table); empty without a typeface.
  std::vector<uint32_t> glyphsToUnicode(const Font& font, const std::vector<uint16_t>& glyphIDs);

  size_t tableCount() const { return tables_.size(); }

 private:
  std::unordered_map<uint32_t, std::vector<uint32_t>> tables_;
};

}  // namespace vexa
