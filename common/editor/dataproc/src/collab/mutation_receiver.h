#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "dataproc/src/collab/collab_cache.h"
#include "dataproc/src/commander.h"
#include "schema_gen/schema_fwd.h"

namespace dataproc {

// Reconciles inbound mutations with this client's sent, unconfirmed ones. Another session's
// mutation is applied without the fields that a still unconfirmed local change of the same node
// sets (the local values win until the server has ordered them); a mutation of our own session
// confirms the cached message of its key and applies the server's placement of our nodes where it
// differs from what we sent. Main thread only.
class MutationReceiver {
 public:
  MutationReceiver(std::weak_ptr<Commander> commander, LocalCache* cache)
      : commander_(std::move(commander)), cache_(cache) {}

  // Forgets every snapshot and takes the session id.
  void setSessionId(uint32_t sessionId);
  uint32_t sessionId() const { return sessionId_; }
  // Handles a decoded message of type 1; other messages are ignored. A mutation without session or
  // ack id cannot be matched with a sent one: it is applied as another user's, with a warning.
  void handleMutation(const std::shared_ptr<Schema::Message>& message);

  size_t snapshotCount() const { return snapshots_.size(); }

 private:
  using GuidKey = std::pair<uint32_t, uint32_t>;
  using Snapshot = std::map<GuidKey, std::shared_ptr<Schema::NodeChange>>;

  void onOwnMutation(const std::shared_ptr<Schema::Message>& message);
  void reconcileEcho(const Schema::Message& cached, const Schema::Message& echoed);
  void snapshotUnconfirmed();
  void applyRemoteMutation(const Schema::Message& message);
  void stripConflictingFields(Schema::NodeChange& change);
  std::vector<std::shared_ptr<Schema::NodeChange>> localChangesOf(const GuidKey& guid) const;
  void runRemoteMutation(const std::shared_ptr<Schema::Mutation>& mutation);

  std::weak_ptr<Commander> commander_;
  LocalCache* cache_;
  uint32_t sessionId_ = 0;
  std::map<CollabMessageKey, Snapshot> snapshots_;
};

}  // namespace dataproc
