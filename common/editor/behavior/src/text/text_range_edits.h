#pragma once

#include <functional>
#include <string>

#include "behavior/src/text/text_content.h"
#include "dataproc/src/tree/tree.h"

namespace text {

// Clamps a range against a content of n runs: the end is at most n; a start past the end gives
// (n, 0). Ranges are never rejected.
TextRange clampTextRange(const TextRange& range, uint64_t runCount);

// Replaces the runs of the range by the runs of the UTF-8 text, all with `style` (the content's
// style at the range when empty); returns the range the new runs occupy.
TextRange replaceTextRange(TextContent& content, const std::string& utf8, const TextRange& range,
                           TextStylePtr style);
// Removes the runs of the range; returns the removed range as clamped.
TextRange deleteTextRange(TextContent& content, const TextRange& range);

// The steps of a text task's editing that the text engine provides.
class TextEditSteps {
 public:
  virtual ~TextEditSteps() = default;
  virtual void edit(const dataproc::NodeList& nodes, const dataproc::NodeList& edited, bool flag) = 0;
  virtual void finish(const dataproc::NodeList& nodes, bool flag) = 0;
};

// The common end of a text task's perform: the edit step, then, when nodes were edited, the
// completion callback and the finish step.
void finishTextEdit(TextEditSteps& steps, const dataproc::NodeList& nodes, const dataproc::NodeList& edited,
                    const std::function<void()>& completion, bool flag);

}  // namespace text
