#include "dataproc/src/commands/offline_command.h"

#include "absl/log/log.h"
#include "dataproc/src/channels/blob_helper.h"
#include "dataproc/src/utils/collab_util.h"
#include "schema_gen/schema.h"

namespace dataproc {

ChangeSetPtr mutationChangeSet(const std::vector<std::shared_ptr<Schema::Mutation>>& mutations,
                               int32_t kind) {
  if (mutations.empty()) return nullptr;
  auto changes = std::make_shared<ChangeSet>();
  changes->kind = kind;
  changes->command = 0;
  changes->origin = 17;
  for (const auto& mutation : mutations) {
    if (!mutation || !mutation->nodeChanges() || mutation->nodeChanges()->empty()) continue;
    const BlobList* blobs = mutation->blobs();
    for (const auto& change : *mutation->nodeChanges()) {
      if (!change) continue;
      if (blobs && !resolve_node_change_blobs(*blobs, *change)) continue;
      changes->items.push_back(toChangeRecord(change));
    }
  }
  changes->changeCount = changes->items.size();
  return changes;
}

ChangeSetPtr OfflineCommand::execute() {
  LOG(INFO) << "[offline] OfflineCommand::execute: " << uint64_t(mutations_.size());
  return mutationChangeSet(mutations_, 2);
}

}  // namespace dataproc
