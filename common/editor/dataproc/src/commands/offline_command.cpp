#include "dataproc/src/commands/offline_command.h"

#include <utility>

#include "absl/log/log.h"
#include "dataproc/src/channels/blob_helper.h"
#include "dataproc/src/utils/collab_util.h"
#include "schema_gen/schema.h"

namespace dataproc {

ChangeSetPtr MutationListCommand::execute() {
  if (logged_) LOG(INFO) << "[offline] OfflineCommand::execute: " << uint64_t(mutations_.size());
  if (mutations_.empty()) return nullptr;
  auto changes = std::make_shared<ChangeSet>();
  changes->kind = kind_;
  changes->command = 0;
  changes->origin = 17;
  for (const auto& mutation : mutations_) {
    if (!mutation || !mutation->nodeChanges() || mutation->nodeChanges()->empty()) continue;
    const BlobList* blobs = mutation->blobs();
    for (const auto& change : *mutation->nodeChanges()) {
      if (!change) continue;
      if (blobs && !resolve_node_change_blobs(*blobs, *change)) continue;
      ChangeItem record;
      nodeChangeToRecord(change, record);
      changes->items.push_back(std::move(record));
    }
  }
  changes->changeCount = changes->items.size();
  return changes;
}

}  // namespace dataproc
