// Offline records as the front end hands them back to the offline store: undecodable items are
// logged and skipped, the rest merged per node. The merged changes must each name a node and encode
// again. Input: a record count byte, then per record a timestamp byte and an item count byte, then
// per item a length byte and that many bytes of node change.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dataproc/src/collab/offline_store.h"
#include "dataproc/tests/support/tree_fixture.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace {

struct Checker : dataproc::OfflineLoadDelegate {
  bool onOfflineDataReceived(uint32_t) override { return true; }
  void onOfflineDataLoaded(std::vector<std::shared_ptr<Schema::NodeChange>>&& changes, uint32_t) override {
    for (const auto& change : changes) {
      if (!change) continue;
      if (!change->guid()) std::abort();
      kiwi::ByteBuffer bb;
      change->encode(bb);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  dataproc::testing::enginePools();
  size_t at = 0;
  auto next = [&](uint8_t& out) {
    if (at >= size) return false;
    out = data[at++];
    return true;
  };
  std::vector<dataproc::OfflineData> records;
  uint8_t count = 0;
  if (!next(count)) return 0;
  for (uint8_t r = 0; r < count % 8; ++r) {
    dataproc::OfflineData record;
    uint8_t stamp = 0, items = 0;
    if (!next(stamp) || !next(items)) break;
    record.timestamp = stamp;
    for (uint8_t i = 0; i < items % 16; ++i) {
      uint8_t length = 0;
      if (!next(length)) break;
      size_t n = std::min<size_t>(length, size - at);
      record.items.push_back(dataproc::OfflineItem{"fuzz", std::vector<uint8_t>(data + at, data + at + n)});
      at += n;
    }
    records.push_back(std::move(record));
  }
  Checker checker;
  dataproc::OfflineStore store;
  store.setLoadDelegate(&checker);
  store.onDataLoaded(std::move(records), 1);
  return 0;
}
