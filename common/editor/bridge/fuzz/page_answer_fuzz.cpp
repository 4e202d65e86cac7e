// Raw bytes as the page's answer to an offline-data load or a word-tokenizer request: the answer
// and every buffer it names are released, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bridge/include/bridge/base/bridge_adapter.h"
#include "bridge/src/storage/js_offline_data_io_delegate.h"
#include "bridge/src/word_tokenizer.h"

namespace {

uint64_t gLastId = 0;
int pageUtility(const std::string&, uint32_t handle, uint64_t id) {
  bridge::BridgeAdapter::instance()->bufferTable()->free(handle);
  gLastId = id;
  return 0;
}

struct Target : bridge::WordSelectionTarget {
  uint32_t wordRequestCounter() const override { return 1; }
  void selectWord(uint32_t, std::optional<uint32_t>) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  auto adapter = bridge::BridgeAdapter::instance();
  auto table = adapter->bufferTable();
  auto registry = adapter->jsUtilRegistry();
  registry->setCallback(&pageUtility);
  const size_t before = table->count();
  // Data buffers the answer may name: handles issued from here on.
  const uint32_t first = adapter->copyToBuffer("ab", 2);
  adapter->copyToBuffer("c", 1);
  if (data[0] & 1) {
    bridge::JsOfflineDataIODelegate delegate;
    delegate.loadAll(1, [](std::vector<dataproc::OfflineData>&&, uint32_t) {});
  } else {
    auto target = std::make_shared<Target>();
    bridge::WordTokenizer tokenizer([target] { return target; });
    tokenizer.tokenizer(0, 3, "some words");
  }
  registry->callbackJsUtil(adapter->copyToBuffer(data + 1, size - 1), gLastId);
  table->free(first);
  table->free(first + 1);
  if (table->count() != before) std::abort();
  return 0;
}
