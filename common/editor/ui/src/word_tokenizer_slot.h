#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ui {

// Splits the paragraph of a double tap into words and selects the tapped one once the words are
// known; the text receivers call it with the word request number, the tapped offset in the
// paragraph and the paragraph's text.
class WordTokenizerDelegate {
 public:
  virtual ~WordTokenizerDelegate() = default;
  virtual void tokenizer(uint32_t requestNumber, uint32_t position, const std::string& text) = 0;
};

namespace detail {
struct WordTokenizerHolder {
  std::mutex mutex;
  std::shared_ptr<WordTokenizerDelegate> tokenizer;
};
inline WordTokenizerHolder& wordTokenizerHolder() {
  static WordTokenizerHolder holder;
  return holder;
}
}  // namespace detail

// Where the text receivers find the word tokenizer; a later one replaces the earlier.
inline void setWordTokenizer(std::shared_ptr<WordTokenizerDelegate> tokenizer) {
  auto& holder = detail::wordTokenizerHolder();
  std::lock_guard lock(holder.mutex);
  holder.tokenizer = std::move(tokenizer);
}

inline std::shared_ptr<WordTokenizerDelegate> wordTokenizer() {
  auto& holder = detail::wordTokenizerHolder();
  std::lock_guard lock(holder.mutex);
  return holder.tokenizer;
}

}  // namespace ui
