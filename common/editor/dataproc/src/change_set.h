#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "entity/src/property/property.h"
#include "entity/src/utils/node_id.h"
#include "schema_gen/schema.h"

namespace dataproc {

// One change the document loader or the collaboration layer delivers. Kinds below 100 are
// document changes (1 remove, 2 and 4 insert, 0 and 3 update); 100 to 104 interaction items.
struct ChangeItem {
  int32_t kind = 0;
  Schema::GUID guid;
  std::shared_ptr<entity::SharedProperty> property;
  entity::NodeIdSet ids;
  std::shared_ptr<const void> payload;
};

// What the document data channel hands its receivers; the commander stamps `origin` before its
// listeners see a history step.
struct ChangeSet {
  std::vector<ChangeItem> items;
  // Where the changes come from: 0 the local user's edits, 1 the server (a version, a graft, another
  // user's mutation), 2 an offline replay, 3 the local user's presence (the payload of its last item
  // is the Schema::UserChange to send).
  int32_t kind = 0;
  // 1 build, 2 release memory, 3 graft, anything else apply.
  std::optional<int32_t> command;
  int32_t origin = 0;
  // The number of node changes of a history step.
  size_t changeCount = 0;
  // Of a build: the blob list of the version, in its order. Blob indices the node changes keep
  // refer to it.
  std::shared_ptr<const std::vector<std::shared_ptr<Schema::Blob>>> blobs;
};
using ChangeSetPtr = std::shared_ptr<ChangeSet>;

class ChangeSetReceiver {
 public:
  virtual ~ChangeSetReceiver() = default;
  virtual void onReceive(const std::shared_ptr<const ChangeSet>& changes, int32_t patchType) = 0;
};

}  // namespace dataproc
