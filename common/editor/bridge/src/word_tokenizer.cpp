#include "bridge/src/word_tokenizer.h"

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/include/bridge/base/utils.h"

namespace bridge {

std::pair<std::optional<uint32_t>, std::optional<uint32_t>> wordRangeAround(
    const std::vector<std::shared_ptr<Schema::WordData>>& words, uint32_t position) {
  auto startOf = [](const std::shared_ptr<Schema::WordData>& word) -> std::optional<uint32_t> {
    if (!word || !word->start()) return std::nullopt;
    return *word->start();
  };
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    const auto start = startOf(words[i]);
    const auto next = startOf(words[i + 1]);
    if (start && next && *start <= position && *next > position) return {start, next};
  }
  if (!words.empty()) {
    const auto last = startOf(words.back());
    if (last && *last <= position) return {last, std::nullopt};
  }
  return {std::nullopt, std::nullopt};
}

void WordTokenizer::tokenizer(uint32_t requestNumber, uint32_t position, const std::string& text) {
  auto request = std::make_shared<Schema::TokenzierRequestData>();
  request->set_kind(requestNumber);
  request->set_text(text);
  auto invoke = std::make_shared<Schema::WordTokenizerInvoke>();
  invoke->set_request(request);
  Schema::BridgeJsUtilInvoke envelope;
  envelope.set_wordTokenizer(invoke);
  auto adapter = BridgeAdapter::instance();
  adapter->jsUtilRegistry()->wordTokenizer(
      adapter->encodeToBuffer(envelope), [source = target_, position](uint32_t answerHandle) {
        // The answer is taken out of the table first, so no path leaves its buffer behind.
        const Schema::BridgeJsUtilCallback answer = readJsUtilAnswer(answerHandle);
        std::shared_ptr<WordSelectionTarget> target = source ? source() : nullptr;
        if (!target) return;
        auto callback = answer.wordTokenizer();
        auto response = callback ? callback->response() : nullptr;
        if (!response || !response->sequence()) return;
        if (*response->sequence() < target->wordRequestCounter() - 1u) return;  // a later tap came
        if (!response->words()) return;
        const auto [start, end] = wordRangeAround(*response->words(), position);
        if (start) target->selectWord(*start, end);
      });
}

}  // namespace bridge
