#include "dataproc/src/collab/mutation_receiver.h"

#include <algorithm>
#include <set>

#include "absl/log/log.h"
#include "dataproc/src/commands/offline_command.h"
#include "schema_gen/schema.h"

namespace dataproc {
namespace {

constexpr uint32_t kGuidField = 1;

std::pair<uint32_t, uint32_t> keyOf(const Schema::GUID& guid) {
  return {guid.sessionNumber(), guid.localNumber()};
}

bool sameParentIndex(const Schema::ParentIndex& a, const Schema::ParentIndex& b) {
  auto ga = a.guid();
  auto gb = b.guid();
  if (bool(ga) != bool(gb)) return false;
  if (ga && keyOf(*ga) != keyOf(*gb)) return false;
  return a.position() == b.position();
}

}  // namespace

void MutationReceiver::setSessionId(uint32_t sessionId) {
  snapshots_.clear();
  sessionId_ = sessionId;
}

void MutationReceiver::handleMutation(const std::shared_ptr<Schema::Message>& message) {
  if (!message || !message->type() || *message->type() != 1) return;
  if (!message->sessionID() || !message->ackID()) {
    LOG(WARNING) << "[MutationReceiver::handleMutation] mutation without "
                 << (message->sessionID() ? "ack id" : "session id") << ", applied as another user's change";
  } else if (*message->sessionID() == sessionId_) {
    onOwnMutation(message);
    return;
  }
  snapshotUnconfirmed();
  applyRemoteMutation(*message);
}

void MutationReceiver::snapshotUnconfirmed() {
  if (!cache_) return;
  for (const auto& [key, message] : cache_->messages()) {
    if (snapshots_.count(key)) continue;
    Snapshot snapshot;
    if (message && message->mutation() && message->mutation()->nodeChanges()) {
      for (const auto& change : *message->mutation()->nodeChanges()) {
        if (!change) continue;
        auto guid = change->guid();
        if (guid) snapshot.emplace(keyOf(*guid), change);
      }
    }
    snapshots_.emplace(key, std::move(snapshot));
  }
}

void MutationReceiver::applyRemoteMutation(const Schema::Message& message) {
  std::shared_ptr<Schema::Mutation> mutation = message.mutation();
  if (mutation && mutation->nodeChanges())
    for (const auto& change : *mutation->nodeChanges())
      if (change) stripConflictingFields(*change);
  runRemoteMutation(mutation);
}

std::vector<std::shared_ptr<Schema::NodeChange>> MutationReceiver::localChangesOf(const GuidKey& guid) const {
  std::vector<std::shared_ptr<Schema::NodeChange>> out;
  for (const auto& [key, snapshot] : snapshots_) {
    auto at = snapshot.find(guid);
    if (at != snapshot.end()) out.push_back(at->second);
  }
  return out;
}

void MutationReceiver::stripConflictingFields(Schema::NodeChange& change) {
  auto guid = change.guid();
  if (!guid) return;
  std::vector<std::shared_ptr<Schema::NodeChange>> local = localChangesOf(keyOf(*guid));
  if (local.empty()) return;
  std::vector<uint32_t> marked;
  for (const auto& pair : change.fields()) {
    if (pair.field == kGuidField) continue;
    for (auto it = local.rbegin(); it != local.rend(); ++it) {
      if ((*it)->hasField(pair.field)) {
        marked.push_back(pair.field);
        break;
      }
    }
  }
  for (uint32_t field : marked) change.erase(field);
}

void MutationReceiver::onOwnMutation(const std::shared_ptr<Schema::Message>& message) {
  CollabMessageKey key = LocalCache::keyOf(*message);
  if (!cache_) return;
  std::shared_ptr<Schema::Message> cached = cache_->find(key);
  if (!cached) return;
  cache_->confirm(key);
  if (snapshots_.count(key)) {
    snapshots_.erase(snapshots_.begin(), snapshots_.upper_bound(key));
  } else {
    snapshots_.clear();
  }
  reconcileEcho(*cached, *message);
}

void MutationReceiver::reconcileEcho(const Schema::Message& cached, const Schema::Message& echoed) {
  auto sent = cached.mutation();
  auto echo = echoed.mutation();
  if (!sent || !echo || !sent->nodeChanges() || !echo->nodeChanges()) return;
  std::map<GuidKey, std::shared_ptr<const Schema::ParentIndex>> placed;
  for (const auto& change : *sent->nodeChanges()) {
    if (!change) continue;
    auto guid = change->guid();
    auto index = change->parentIndex();
    if (guid && index) placed[keyOf(*guid)] = index;
  }
  std::vector<std::shared_ptr<Schema::NodeChange>> corrections;
  for (const auto& change : *echo->nodeChanges()) {
    if (!change) continue;
    auto guid = change->guid();
    auto index = change->parentIndex();
    if (!guid || !index) continue;
    auto at = placed.find(keyOf(*guid));
    if (at == placed.end() || sameParentIndex(*at->second, *index)) continue;
    auto correction = std::make_shared<Schema::NodeChange>();
    correction->set_guid(guid);
    correction->set_parentIndex(index);
    corrections.push_back(std::move(correction));
  }
  if (corrections.empty()) return;
  auto mutation = std::make_shared<Schema::Mutation>();
  mutation->set_nodeChanges(corrections);
  runRemoteMutation(mutation);
}

void MutationReceiver::runRemoteMutation(const std::shared_ptr<Schema::Mutation>& mutation) {
  std::shared_ptr<Commander> commander = commander_.lock();
  if (!commander) return;
  commander->execute(
      std::make_shared<RemoteMutationCommand>(std::vector<std::shared_ptr<Schema::Mutation>>{mutation}), 1);
}

}  // namespace dataproc
