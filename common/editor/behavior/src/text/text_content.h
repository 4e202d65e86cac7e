#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace text {

// The style a run of text is drawn with; shared between runs.
struct TextStyle {
  std::string name;
};
using TextStylePtr = std::shared_ptr<const TextStyle>;

// One grapheme cluster of the text (its UTF-16 code units) and its style.
struct TextRun {
  std::u16string units;
  TextStylePtr style;
};
using TextRunPtr = std::shared_ptr<TextRun>;
using TextRuns = std::vector<TextRunPtr>;

// A range of runs: start, length and whether it is valid.
struct TextRange {
  uint64_t start = 0;
  uint64_t length = 0;
  bool valid = false;
  bool operator==(const TextRange&) const = default;
};

// The text of a text node as runs of grapheme clusters, with the flat UTF-16 text they spell.
class TextContent {
 public:
  explicit TextContent(TextStylePtr defaultStyle = nullptr) : defaultStyle_(std::move(defaultStyle)) {}

  const TextRuns& runs() const { return runs_; }
  // The run list to change; the caller rebuilds the flat text afterwards.
  TextRuns& writableRuns() { return runs_; }
  const std::u16string& text() const { return text_; }
  void setText(std::u16string text) { text_ = std::move(text); }
  bool changed() const { return changed_; }
  void setChanged(bool changed) { changed_ = changed; }

  // The style a change of the range takes: the default style without runs; for a non-empty range
  // the style of the run at its start (the last run past the end); for an empty range at 0 the
  // first run's; otherwise the style of the run before the position.
  TextStylePtr styleAt(const TextRange& range) const;

 private:
  TextStylePtr defaultStyle_;
  TextRuns runs_;
  std::u16string text_;
  bool changed_ = false;
};

// Splits UTF-16 text into grapheme runs: a code point (a surrogate pair counts as one) with the
// variation selectors U+FE0E and U+FE0F after it, and U+200D joining it to the next code point.
std::vector<std::u16string> splitGraphemes(const std::u16string& text);
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD and ends the text.
std::u16string toUtf16(const std::string& utf8);

}  // namespace text
