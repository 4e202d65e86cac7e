#pragma once

#include <cstdint>
#include <vector>

#include "dataproc/src/collab/offline_store.h"
#include "schema_gen/schema.h"

namespace bridge {

// The offline store's way to the page's storage: each operation calls a page utility with a
// Kiwi request in a buffer of the table, and the page's answer comes back as records.
class JsOfflineDataIODelegate : public dataproc::OfflineDataIODelegate {
 public:
  void loadAll(uint32_t epoch, LoadCallback callback) override;
  void loadFinish(uint32_t epoch, bool shouldDelete) override;
  void save(const dataproc::OfflineData& data) override;

  // The records of the page's answer. A record whose node ids and data handles differ in number
  // empties the whole answer; a record that lacks one of its fields is left out. Every data buffer
  // the answer names is taken out of the table either way.
  static std::vector<dataproc::OfflineData> fromOfflineDatas(
      const std::vector<std::shared_ptr<Schema::OfflineData>>& records);
};

}  // namespace bridge
