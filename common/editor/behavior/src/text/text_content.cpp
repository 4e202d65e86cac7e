#include "behavior/src/text/text_content.h"

#include "vexa/src/core/utf.h"

namespace text {
namespace {

constexpr char16_t kZeroWidthJoiner = 0x200D;
constexpr char16_t kTextSelector = 0xFE0E;
constexpr char16_t kEmojiSelector = 0xFE0F;

bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The length of the code point at i.
size_t codePointLength(const std::u16string& text, size_t i) {
  return isHighSurrogate(text[i]) && i + 1 < text.size() && isLowSurrogate(text[i + 1]) ? 2 : 1;
}

}  // namespace

TextStylePtr TextContent::styleAt(const TextRange& range) const {
  if (runs_.empty()) return defaultStyle_;
  if (range.length > 0) return range.start < runs_.size() ? runs_[range.start]->style : runs_.back()->style;
  if (range.start == 0) return runs_.front()->style;
  return runs_[std::min<uint64_t>(range.start, runs_.size()) - 1]->style;
}

std::vector<std::u16string> splitGraphemes(const std::u16string& text) {
  std::vector<std::u16string> out;
  size_t i = 0;
  while (i < text.size()) {
    size_t end = i + codePointLength(text, i);
    while (end < text.size()) {
      if (text[end] == kTextSelector || text[end] == kEmojiSelector) {
        ++end;
      } else if (text[end] == kZeroWidthJoiner) {
        ++end;
        if (end < text.size()) end += codePointLength(text, end);
      } else {
        break;
      }
    }
    out.push_back(text.substr(i, end - i));
    i = end;
  }
  return out;
}

std::u16string toUtf16(const std::string& utf8) {
  std::u16string out;
  const char* cursor = utf8.data();
  const char* end = utf8.data() + utf8.size();
  while (cursor < end) {
    int32_t c = vexa::UTF::NextUTF8(&cursor, end);
    out += vexa::UTF::ToUTF16(c < 0 ? 0xFFFD : uint32_t(c));
  }
  return out;
}

}  // namespace text
