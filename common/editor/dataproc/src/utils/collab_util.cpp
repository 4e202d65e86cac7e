#include "dataproc/src/utils/collab_util.h"

#include <string>

#include "absl/log/log.h"
#include "dataproc/src/channels/blob_helper.h"
#include "entity/src/pools/entity_pools.h"
#include "entity/src/property/property.h"
#include "entity/src/utils/node_id_convert.h"
#include "entity/src/utils/property.h"
#include "kiwi/src/byte_buffer.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr uint32_t kGuidField = 1;
constexpr uint32_t kPhaseField = 2;
constexpr uint32_t kParentIndexField = 3;
constexpr uint32_t kTypeField = 4;
constexpr uint32_t kGuidPathField = 82;

uint64_t guidKey(const Schema::GUID& guid) {
  return (uint64_t(guid.sessionNumber()) << 32) | guid.localNumber();
}

std::optional<uint32_t> phaseOf(const Schema::NodeChange& change) {
  return change.fieldValue(kPhaseField);
}

// The name a conflict gives a change that carries a phase: "CREATED" for 0, "REMOVED" otherwise.
const char* phasedName(uint32_t phase) {
  return phase == 0 ? "CREATED" : "REMOVED";
}

}  // namespace

const char* nodePhaseName(const Schema::NodeChange& change) {
  auto phase = phaseOf(change);
  return phase ? phasedName(*phase) : "UPDATED";
}

// ---- sending ----

void MessageSender::send(const std::shared_ptr<Schema::Message>& message) {
  if (!message) return;
  const uint32_t* type = message->type();
  if (!type) {
    LOG(ERROR) << "[MessageSender::send] message without type, not sent";
    return;
  }
  if (*type == 1 && message->mutation() && message->mutation()->nodeChanges()) {
    auto mutation = std::make_shared<Schema::Mutation>(*message->mutation());
    BlobList blobs;
    std::vector<std::shared_ptr<Schema::NodeChange>> changes;
    changes.reserve(mutation->nodeChanges()->size());
    for (const auto& change : *mutation->nodeChanges()) {
      if (!change) continue;
      auto copy = std::make_shared<Schema::NodeChange>(*change);
      extract_node_change_blobs(blobs, *copy);
      changes.push_back(std::move(copy));
    }
    mutation->set_nodeChanges(changes);
    if (!blobs.empty()) mutation->set_blobs(blobs);
    message->set_mutation(mutation);
  }
  kiwi::ByteBuffer bb;
  if (!message->encode(bb)) {
    LOG(ERROR) << "[MessageSender::send] encode failed, type=" << *type;
    return;
  }
  std::vector<uint8_t> bytes(bb.data(), bb.data() + bb.size());
  for (const auto& listener : std::vector(listeners_)) listener->onCollabMessage(*type, bytes);
}

// ---- presence entries ----

void mergeUserChange(const std::shared_ptr<Schema::UserChange>& accumulated,
                     const std::shared_ptr<const Schema::UserChange>& next) {
  if (!accumulated || !next || !accumulated->sessionID() || !next->sessionID()) return;
  if (*accumulated->sessionID() != *next->sessionID()) accumulated->set_sessionID(*next->sessionID());
  Schema::UserChange& to = *accumulated;
  const Schema::UserChange& from = *next;
  // Values held by pointer to the value, and sub-messages held by shared pointer.
#define TOVRA_MERGE_VALUE(name) \
  if (auto value = from.name()) to.set_##name(*value)
#define TOVRA_MERGE_MESSAGE(name) \
  if (auto value = from.name()) to.set_##name(value)
  TOVRA_MERGE_MESSAGE(viewport);
  TOVRA_MERGE_MESSAGE(mouse);
  TOVRA_MERGE_VALUE(field8);
  TOVRA_MERGE_VALUE(followedSessionIDs);
  TOVRA_MERGE_VALUE(field11);
  TOVRA_MERGE_VALUE(field12);
  TOVRA_MERGE_VALUE(field13);
  TOVRA_MERGE_MESSAGE(field15);
  TOVRA_MERGE_MESSAGE(field16);
  TOVRA_MERGE_VALUE(triggeredOverlays);
  TOVRA_MERGE_VALUE(playbackUpdates);
  TOVRA_MERGE_MESSAGE(chatMessage);
  TOVRA_MERGE_MESSAGE(voiceMetadata);
  TOVRA_MERGE_VALUE(field21);
  TOVRA_MERGE_VALUE(field22);
  TOVRA_MERGE_VALUE(instanceStateChanges);
  TOVRA_MERGE_MESSAGE(textCursor);
  TOVRA_MERGE_MESSAGE(textSelection);
  TOVRA_MERGE_VALUE(field27);
  TOVRA_MERGE_VALUE(field28);
  TOVRA_MERGE_VALUE(triggeredSetVariableActions);
  TOVRA_MERGE_VALUE(videoStateChanges);
#undef TOVRA_MERGE_VALUE
#undef TOVRA_MERGE_MESSAGE
}

// ---- the offline fold ----

std::shared_ptr<Schema::NodeChange>* OfflineChangeMap::find(const Schema::GUID& guid) {
  auto at = index_.find(guidKey(guid));
  return at == index_.end() ? nullptr : &entries_[at->second].second;
}

void OfflineChangeMap::put(const Schema::GUID& guid, std::shared_ptr<Schema::NodeChange> change) {
  auto [at, added] = index_.emplace(guidKey(guid), entries_.size());
  if (added) {
    entries_.emplace_back(guid, std::move(change));
  } else {
    entries_[at->second].second = std::move(change);
  }
}

void OfflineChangeMap::clear() {
  entries_.clear();
  index_.clear();
}

std::vector<std::shared_ptr<Schema::NodeChange>> OfflineChangeMap::changes() const {
  std::vector<std::shared_ptr<Schema::NodeChange>> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_)
    if (entry.second) out.push_back(entry.second);
  return out;
}

std::shared_ptr<Schema::NodeChange> storeOfflineChanges(OfflineChangeMap& map,
                                                        std::shared_ptr<Schema::NodeChange> change) {
  if (!change) return nullptr;
  std::shared_ptr<const Schema::GUID> guidPtr = change->guid();
  if (!guidPtr) return nullptr;
  const Schema::GUID guid = *guidPtr;
  std::shared_ptr<Schema::NodeChange>* slot = map.find(guid);
  if (!slot) {
    map.put(guid, change);
    return change;
  }
  const std::optional<uint32_t> incoming = phaseOf(*change);
  if (!*slot) {
    if (incoming && *incoming == 0) {
      *slot = change;
      return change;
    }
    LOG(ERROR) << "[storeOfflineChanges] conflict detected, node( " << entity::formatGuid(guid) << ") "
               << nodePhaseName(*change) << " before create";
    return nullptr;
  }
  std::shared_ptr<Schema::NodeChange> stored = *slot;
  const std::optional<uint32_t> storedPhase = phaseOf(*stored);
  if (storedPhase && *storedPhase == 0) {
    // A creation: a removal cancels it, an edit folds into it.
    if (incoming && *incoming == 1) {
      slot->reset();
      return nullptr;
    }
    if (incoming) {
      LOG(ERROR) << "[storeOfflineChanges] conflict detected, node( " << entity::formatGuid(guid) << ") "
                 << phasedName(*incoming) << " after CREATED";
      return stored;
    }
    if (change->hasField(kTypeField)) {
      change->set_phase(Schema::NodePhase(0));
    } else {
      change->mergeMissing(*stored);
    }
    *slot = change;
    return change;
  }
  if (storedPhase) {
    // A removal: only a new creation may follow, kept as an update of the node.
    if (incoming && *incoming == 0) {
      change->erase(kPhaseField);
      *slot = change;
      return change;
    }
    LOG(ERROR) << "[LocalCache::storeOfflineChanges] conflict detected, node( " << entity::formatGuid(guid)
               << ") " << nodePhaseName(*change) << " after " << nodePhaseName(*stored);
    return stored;
  }
  // An update.
  if (!incoming) {
    if (!change->hasField(kTypeField)) change->mergeMissing(*stored);
    *slot = change;
    return change;
  }
  if (*incoming == 1) {
    change->mergeMissing(*stored);
    *slot = change;
    return change;
  }
  LOG(ERROR) << "[storeOfflineChanges] conflict detected, node( " << entity::formatGuid(guid) << ") "
             << phasedName(*incoming) << " after UPDATED";
  return stored;
}

// ---- change records ----

void set_property_guid(entity::SharedProperty& property, const Schema::GUID& guid) {
  uint32_t id = 0xFFFFFFFFu;
  if (auto pools = entity::globalEntityPools())
    id = pools->internGuid(kGuidField, std::make_shared<Schema::GUID>(guid));
  property.set(kGuidField, id);
  property.erase(kGuidPathField);
}

void nodeChangeToRecord(const std::shared_ptr<Schema::NodeChange>& change, ChangeItem& record) {
  record.kind = 0;
  record.property.reset();
  if (!change) return;
  std::optional<uint32_t> phase = phaseOf(*change);
  if (phase) {
    record.kind = *phase != 0 ? 1 : 2;
  } else if (change->hasField(kTypeField)) {
    record.kind = 4;
  } else if (change->hasField(kParentIndexField)) {
    record.kind = 3;
  }
  std::shared_ptr<const Schema::GUID> guid = change->guid();
  if (guid) record.guid = *guid;
  if (record.kind == 1) return;
  auto property = std::make_shared<entity::SharedProperty>();
  entity::copy_shared_property_fields(change, property);
  if (guid) set_property_guid(*property, *guid);
  record.property = std::move(property);
}

void recordToNodeChange(const ChangeItem& record, Schema::NodeChange& change) {
  change.set_guid(std::make_shared<Schema::GUID>(record.guid));
  if (record.kind == 1) change.set_phase(Schema::NodePhase(1));
  if (record.kind == 2) change.set_phase(Schema::NodePhase(0));
  if (!record.property) return;
  std::vector<Schema::NodeChange::Pair> fields = record.property->fields();
  for (const auto& pair : fields)
    if (pair.field != kGuidField) change.set(pair.field, pair.value);
}

}  // namespace dataproc
