#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dataproc/src/change_set.h"
#include "schema_gen/schema_fwd.h"

namespace entity {
class SharedProperty;
}

namespace dataproc {

// Receives every collaboration message the client sends: its type and its Kiwi bytes.
class CollabSendListener {
 public:
  virtual ~CollabSendListener() = default;
  virtual void onCollabMessage(uint32_t type, const std::vector<uint8_t>& bytes) = 0;
};

// The outgoing end of the collaboration client. Main thread only.
class MessageSender {
 public:
  virtual ~MessageSender() = default;
  void addListener(std::shared_ptr<CollabSendListener> listener) {
    if (listener) listeners_.push_back(std::move(listener));
  }
  // Encodes the message and hands (type, bytes) to every listener in registration order. A
  // mutation's binary payloads travel out of line: they are moved into the mutation's blob list.
  // That is done on copies of the mutation and its node changes, so whoever else holds them (the
  // cache of unconfirmed messages) keeps the payloads. A message without type is not sent.
  void send(const std::shared_ptr<Schema::Message>& message);

 private:
  std::vector<std::shared_ptr<CollabSendListener>> listeners_;
};

// Folds a later presence entry into an accumulated one: when both carry a session id, the later
// one's session id and every merged field it carries replace the accumulated values.
void mergeUserChange(const std::shared_ptr<Schema::UserChange>& accumulated,
                     const std::shared_ptr<const Schema::UserChange>& next);

// The net change of each node of a fold, by GUID, in the order the nodes were first met. An entry
// may hold an empty pointer: the node's changes cancelled out.
class OfflineChangeMap {
 public:
  using Entry = std::pair<Schema::GUID, std::shared_ptr<Schema::NodeChange>>;

  // The node's entry, or null when the node has none.
  std::shared_ptr<Schema::NodeChange>* find(const Schema::GUID& guid);
  // Sets the node's entry, adding it when new.
  void put(const Schema::GUID& guid, std::shared_ptr<Schema::NodeChange> change);
  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear();
  const std::vector<Entry>& entries() const { return entries_; }
  // Every non-empty entry, in order.
  std::vector<std::shared_ptr<Schema::NodeChange>> changes() const;

 private:
  std::vector<Entry> entries_;
  std::unordered_map<uint64_t, size_t> index_;
};

// Folds one node change into the map by its node's phase history (created, updated, removed) and
// answers the node's entry afterwards (possibly empty). Impossible sequences (an edit before the
// creation, a second creation, an edit after the removal) are logged and dropped. The change is
// stored by pointer and may be modified. A null change or one without guid changes nothing.
std::shared_ptr<Schema::NodeChange> storeOfflineChanges(OfflineChangeMap& map,
                                                        std::shared_ptr<Schema::NodeChange> change);

// The change record of a node change: kind 1 removed, 2 created, else 4 with a type, 3 with a
// parent index, 0 otherwise; every kind but 1 carries a new property set with the change's fields
// but guid and phase, its node identity set from the guid.
void nodeChangeToRecord(const std::shared_ptr<Schema::NodeChange>& change, ChangeItem& record);
// Fills a node change from a change record: its GUID, phase removed (kind 1) or created (kind 2),
// and every field of its property set but the guid (replacing values already there).
void recordToNodeChange(const ChangeItem& record, Schema::NodeChange& change);
// Gives a property set the node identity of the GUID: field 1 the interned GUID (0xFFFFFFFF without
// pools), field 82 removed.
void set_property_guid(entity::SharedProperty& property, const Schema::GUID& guid);

// "CREATED", "REMOVED" or "UPDATED" by the change's phase.
const char* nodePhaseName(const Schema::NodeChange& change);

}  // namespace dataproc
