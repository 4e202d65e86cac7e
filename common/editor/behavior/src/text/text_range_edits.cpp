#include "behavior/src/text/text_range_edits.h"

#include <algorithm>

namespace text {

TextRange clampTextRange(const TextRange& range, uint64_t runCount) {
  // min(start + length, n) without overflowing.
  const uint64_t end =
      range.start >= runCount ? runCount : range.start + std::min(range.length, runCount - range.start);
  if (end < range.start) return {runCount, 0, range.valid};
  return {range.start, end - range.start, range.valid};
}

TextRange replaceTextRange(TextContent& content, const std::string& utf8, const TextRange& range,
                           TextStylePtr style) {
  const TextRange clamped = clampTextRange(range, content.runs().size());
  if (!style) style = content.styleAt(clamped);
  TextRuns added;
  for (std::u16string& units : splitGraphemes(toUtf16(utf8))) {
    added.push_back(std::make_shared<TextRun>(TextRun{std::move(units), style}));
  }
  TextRuns& runs = content.writableRuns();
  auto at = runs.erase(runs.begin() + clamped.start, runs.begin() + clamped.start + clamped.length);
  runs.insert(at, added.begin(), added.end());
  std::u16string flat;
  for (const TextRunPtr& run : runs) flat += run->units;
  content.setText(std::move(flat));
  content.setChanged(true);
  return {clamped.start, added.size(), true};
}

TextRange deleteTextRange(TextContent& content, const TextRange& range) {
  const TextRange clamped = clampTextRange(range, content.runs().size());
  replaceTextRange(content, std::string(), clamped, nullptr);
  return clamped;
}

void finishTextEdit(TextEditSteps& steps, const dataproc::NodeList& nodes, const dataproc::NodeList& edited,
                    const std::function<void()>& completion, bool flag) {
  steps.edit(nodes, edited, flag);
  if (edited.empty()) return;
  if (completion) completion();
  steps.finish(nodes, flag);
}

}  // namespace text
