#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "schema_gen/schema.h"
#include "ui/src/word_tokenizer_slot.h"

namespace bridge {

// What the word selection needs of the text being edited: the number of word requests made so
// far, and the selection of a word of the paragraph that holds the caret (offsets within that
// paragraph; no end means up to the paragraph's end).
class WordSelectionTarget {
 public:
  virtual ~WordSelectionTarget() = default;
  virtual uint32_t wordRequestCounter() const = 0;
  virtual void selectWord(uint32_t start, std::optional<uint32_t> end) = 0;
};

// The start and end of the word around `position`, from words in text order with their start
// offsets: [a word's start, the next word's start), or from the last word's start with no end.
std::pair<std::optional<uint32_t>, std::optional<uint32_t>> wordRangeAround(
    const std::vector<std::shared_ptr<Schema::WordData>>& words, uint32_t position);

// Asks the page to split the paragraph of a double tap into words and selects the tapped word
// when the answer to the latest request comes.
class WordTokenizer : public ui::WordTokenizerDelegate {
 public:
  using TargetSource = std::function<std::shared_ptr<WordSelectionTarget>()>;

  explicit WordTokenizer(TargetSource target = {}) : target_(std::move(target)) {}
  void tokenizer(uint32_t requestNumber, uint32_t position, const std::string& text) override;

 private:
  TargetSource target_;
};

}  // namespace bridge
